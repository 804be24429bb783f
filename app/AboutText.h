#pragma once

// The About box: its text, eight lines, and its one button.

constexpr const char* kAboutText = "Trundo 1.3\n"
                                   "\n"
                                   "Written by Odrell\n"
                                   "\n"
                                   "Your programs, one function key away.\n"
                                   "E-Mail: odrell@example.org\n"
                                   "IRCnet: odrell\n"
                                   "URL: https://www.example.org/trundo/";

constexpr const char* kAboutButton = "That's right";
