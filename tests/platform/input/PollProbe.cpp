// A program that polls get_key_info until the keyboard is lost, without an
// application object. It writes "connected" to the file named by its
// argument once a read has worked, and exits with status 3 at the first
// failed read after that (4 if none fails within 30 seconds). Xlib's own
// handlers would end it with status 1 instead.

#include <Keyboard.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    bool connected = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        key_info info;
        status_t status = get_key_info(&info);
        if (status == B_OK && !connected) {
            connected = true;
            if (FILE* file = fopen(argv[1], "w")) {
                fputs("connected\n", file);
                fclose(file);
            }
        } else if (status != B_OK && connected) {
            printf("get_key_info failed: 0x%x\n", unsigned(status));
            return 3;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 4;
}
