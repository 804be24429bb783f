// A program that does nothing: the tests read the resources that the build
// gives it (or, for the plain variant, does not give it).

int main()
{
    return 0;
}
