#pragma once
// How Dear ImGui is built for zelm-prefs; every file that includes imgui.h sees the same.
//
// 32-bit ImWchar: a character above U+FFFF typed into a text field stays itself (with 16
// bits it became U+FFFD, so a typed password could change without anyone seeing it).
#define IMGUI_USE_WCHAR32
// Glyphs are rasterised by FreeType on Linux (IMGUI_ENABLE_FREETYPE comes from the build),
// by the toolkit's own rasteriser on Windows; both read font collections (.ttc).
// The item hooks only (no test engine is linked): they feed the probe that lists what a
// frame shows (toolkit/item_hooks.h).
#define IMGUI_ENABLE_TEST_ENGINE
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
// Nothing of the demo is linked.
#define IMGUI_DISABLE_DEMO_WINDOWS
// + - * / on ImVec2 for our own drawing code.
#define IMGUI_DEFINE_MATH_OPERATORS
