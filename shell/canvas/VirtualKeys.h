#pragma once
// The keys the canvas, the chrome and the window act on, named once. The values are the window's
// virtual-key codes (what Windows reports, and what the tests and the self-test send), so a key is never
// written as a bare number.
#include <cstdint>

namespace ormolite::shell::VirtualKey {

inline constexpr int32_t Backspace = 0x08;
inline constexpr int32_t Tab = 0x09;
inline constexpr int32_t Enter = 0x0D;
inline constexpr int32_t Alt = 0x12;
inline constexpr int32_t Escape = 0x1B;
inline constexpr int32_t Space = 0x20;
inline constexpr int32_t Left = 0x25;
inline constexpr int32_t Up = 0x26;
inline constexpr int32_t Right = 0x27;
inline constexpr int32_t Down = 0x28;
inline constexpr int32_t Delete = 0x2E;
inline constexpr int32_t Digit0 = 0x30;
inline constexpr int32_t Digit1 = 0x31;
inline constexpr int32_t KeypadPlus = 0x6B;
inline constexpr int32_t KeypadMinus = 0x6D;
inline constexpr int32_t Equals = 0xBB;  // the key that carries = and +
inline constexpr int32_t Minus = 0xBD;
inline constexpr int32_t OpenBracket = 0xDB;
inline constexpr int32_t CloseBracket = 0xDD;

}  // namespace ormolite::shell::VirtualKey
