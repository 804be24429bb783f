#pragma once

// The calls of the test's program module (ThrowingWindowModule.cpp): a window
// whose hook throws, loaded by a program linked as trundo is
// (ThrowingWindowHost.cpp). Plain data crosses between the two.

struct ThrowingWindowCalls {
    /// Opens the window and posts it, in order: a message whose hook throws a
    /// std::runtime_error, one whose hook throws std::bad_alloc, one whose
    /// hook calls programThrows and catches the std::logic_error it throws,
    /// and one whose hook prints "the window went on" and asks the
    /// application to quit.
    void (*openWindow)(void (*programThrows)());
};

/// The module's entry point, looked up by this name.
extern "C" const ThrowingWindowCalls throwing_window_calls;
