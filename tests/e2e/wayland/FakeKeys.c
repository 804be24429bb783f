/* Presses keys on a KDE Wayland compositor through its fake-input protocol,
 * as a keyboard would, for tests and benchmarks.
 *   fake-keys STEP...
 * Each step is +CODE (press the evdev key CODE), -CODE (release it) or ~MS
 * (wait MS milliseconds). Every key is sent and confirmed by a round trip
 * before the next step, and after each press the moment it was confirmed
 * (CLOCK_MONOTONIC, nanoseconds) is printed on a line of its own.
 * Exits 0 when every step was sent, 2 when the compositor has no fake input
 * or refuses it, 1 on bad arguments or a lost connection. */
#include "fake-input-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* g_fakeInput;

static void OnGlobal(
    void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        g_fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener g_registryListener = { OnGlobal, OnGlobalRemove };

static long long Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

int main(int argc, char** argv)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "fake-keys: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &g_registryListener, NULL);
    if (wl_display_roundtrip(display) < 0 || !g_fakeInput) {
        fprintf(stderr, "fake-keys: the compositor offers no org_kde_kwin_fake_input version 4\n");
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(g_fakeInput, "trundo tests", "press keys for end-to-end tests");
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        char* end = NULL;
        long value = strtol(step + 1, &end, 10);
        if (step[0] == '\0' || *end != '\0' || value < 0) {
            fprintf(stderr, "fake-keys: bad step \"%s\"\n", step);
            return 1;
        }
        if (step[0] == '~') {
            struct timespec wait = { value / 1000, (value % 1000) * 1000000L };
            nanosleep(&wait, NULL);
            continue;
        }
        if (step[0] != '+' && step[0] != '-') {
            fprintf(stderr, "fake-keys: bad step \"%s\"\n", step);
            return 1;
        }
        org_kde_kwin_fake_input_keyboard_key(g_fakeInput, (uint32_t)value, step[0] == '+' ? 1 : 0);
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "fake-keys: the connection to the compositor was lost\n");
            return 1;
        }
        if (step[0] == '+')
            printf("%lld\n", Now());
    }
    fflush(stdout);
    // Client-side only: the objects go with the connection, but their memory
    // is ours to free, and a leak checker in the tests' builds counts it.
    wl_proxy_destroy((struct wl_proxy*)g_fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
