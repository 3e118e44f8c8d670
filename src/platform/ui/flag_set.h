// FlagSet: a set of the bits of one flag enum, so that flags of different
// kinds (view state, options, grow modes...) cannot be mixed up.
//
// An enum takes part by declaring, next to it,
//   constexpr bool EnableFlagSet(MyFlag) { return true; }
// after which MyFlag::kA | MyFlag::kB is a FlagSet<MyFlag>.
#pragma once

#include <concepts>
#include <type_traits>

namespace moldar::ui {

template <typename E>
concept FlagEnum = std::is_enum_v<E> && requires(E e) {
  { EnableFlagSet(e) } -> std::same_as<bool>;
};

template <typename E>
class FlagSet {
 public:
  using Bits = std::underlying_type_t<E>;

  constexpr FlagSet() = default;
  constexpr FlagSet(E flag) : bits_(static_cast<Bits>(flag)) {}  // NOLINT(google-explicit-constructor)
  static constexpr FlagSet FromBits(Bits bits) {
    FlagSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr Bits ToBits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr explicit operator bool() const { return bits_ != 0; }
  // Every bit of flags is set (true for an empty set).
  constexpr bool Has(FlagSet flags) const { return (bits_ & flags.bits_) == flags.bits_; }
  // At least one bit of flags is set.
  constexpr bool HasAny(FlagSet flags) const { return (bits_ & flags.bits_) != 0; }

  friend constexpr FlagSet operator|(FlagSet a, FlagSet b) { return FromBits(static_cast<Bits>(a.bits_ | b.bits_)); }
  friend constexpr FlagSet operator&(FlagSet a, FlagSet b) { return FromBits(static_cast<Bits>(a.bits_ & b.bits_)); }
  friend constexpr FlagSet operator^(FlagSet a, FlagSet b) { return FromBits(static_cast<Bits>(a.bits_ ^ b.bits_)); }
  friend constexpr FlagSet operator~(FlagSet a) { return FromBits(static_cast<Bits>(~a.bits_)); }
  friend constexpr bool operator==(FlagSet a, FlagSet b) = default;
  constexpr FlagSet& operator|=(FlagSet other) { return *this = *this | other; }
  constexpr FlagSet& operator&=(FlagSet other) { return *this = *this & other; }
  constexpr FlagSet& operator^=(FlagSet other) { return *this = *this ^ other; }
  // Sets or clears flags.
  constexpr FlagSet& Set(FlagSet flags, bool on) { return on ? (*this |= flags) : (*this &= ~flags); }

 private:
  Bits bits_ = 0;
};

template <FlagEnum E>
constexpr FlagSet<E> operator|(E a, E b) {
  return FlagSet<E>(a) | FlagSet<E>(b);
}
template <FlagEnum E>
constexpr FlagSet<E> operator&(E a, E b) {
  return FlagSet<E>(a) & FlagSet<E>(b);
}
template <FlagEnum E>
constexpr FlagSet<E> operator~(E a) {
  return ~FlagSet<E>(a);
}

}  // namespace moldar::ui
