/* The floor of the idle figures: a program that does nothing but wake ten
 * times a second, as a 100 ms pulse does, measured the same way. */
#include <time.h>

int main(void)
{
    const struct timespec period = { 0, 100 * 1000 * 1000 };
    for (;;)
        nanosleep(&period, NULL);
}
