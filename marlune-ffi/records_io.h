/*
 * Converts JSON values to C++ structs and back, driven by a compile-time table of names and member
 * pointers for each struct. read_value chooses a branch from the static type of its target and
 * hands structs to read_record, which calls read_value again for each field, so the recursion
 * follows the nesting of the types. A failure travels up as a false return with the message in the
 * caller's error string, and the target may by then hold the fields read so far. Writing mirrors
 * this, with write_value and write_record streaming into one json::Writer. Nothing is kept between
 * calls.
 */
#pragma once
// Reading records out of JSON values and writing them back, shared by every params and result record.
//
// Reading: an object is read member by member (exact names, the last of a repeated member wins, unknown
// members ignored, absent members keep their defaults); an array fills the fields by position and may not
// be longer than the record; anything else is refused as "struct <Name>". Null is accepted only where the
// field is a std::optional. Integers refuse fractions, exponents and values outside their type.
// Writing: members in ascending byte order of their names, absent optionals as null.

#include "marlune-core/json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace marlune::ffi {

// The name is only a view, so its characters must outlive the table; string literals do.
template <class C, class M> struct Field {
    std::string_view name;
    M C::*member;
};

template <class C, class M> constexpr Field<C, M> field(std::string_view name, M C::*member) {
    return {name, member};
}

// Specialise with `static constexpr std::string_view name` and `static constexpr auto fields` (a tuple of
// field(...) in declaration order, which is also the array-form order).
template <class T> struct Record;

namespace detail {

template <class T, class = void> struct is_record : std::false_type {};
template <class T> struct is_record<T, std::void_t<decltype(Record<T>::fields)>> : std::true_type {};

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};

// A new integer width needs its own branch here, because the last one answers u64 for whatever is
// left.
template <class T> constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "i64";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else
        return "u64";
}

inline void invalid_type(json::Value v, std::string_view expected, std::string &error) {
    error = "invalid type: " + v.describe() + ", expected " + std::string(expected);
}

// An optional is described by what it holds, so a std::optional<std::string> is still reported as
// "a string". The last branch compiles only for a type that has a Record specialisation.
template <class T> std::string expected_name() {
    if constexpr (std::is_same_v<T, std::string>)
        return "a string";
    else if constexpr (std::is_same_v<T, bool>)
        return "a boolean";
    else if constexpr (std::is_integral_v<T>)
        return std::string(integer_name<T>());
    else if constexpr (is_optional<T>::value)
        return expected_name<typename T::value_type>();
    else if constexpr (is_vector<T>::value)
        return "a sequence";
    else
        return "struct " + std::string(Record<T>::name);
}

} // namespace detail

// Declared ahead because read_value calls it before its definition. Without this, the unqualified
// call would depend on argument-dependent lookup finding it.
template <class T> bool read_record(json::Value v, T &out, std::string &error);

// The order of the branches matters: bool is an integral type in C++, so it has to be caught
// before the integer branch. A refused string, boolean or integer leaves the target as it was.
template <class T> bool read_value(json::Value v, T &out, std::string &error) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) return detail::invalid_type(v, "a string", error), false;
        out.assign(v.as_string());
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_bool()) return detail::invalid_type(v, "a boolean", error), false;
        out = v.as_bool();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        if (!v.is_integer()) return detail::invalid_type(v, detail::integer_name<T>(), error), false;
        if constexpr (std::is_signed_v<T>) {
            const auto i = v.as_i64();
            // An empty result is tested first, so *i is read only when there is a value. For an
            // std::int32_t, 2147483647 passes and 2147483648 is refused as an invalid value, not
            // an invalid type.
            if (!i || *i < std::numeric_limits<T>::min() || *i > std::numeric_limits<T>::max()) {
                error =
                    "invalid value: " + v.describe() + ", expected " + std::string(detail::integer_name<T>());
                return false;
            }
            out = static_cast<T>(*i);
        } else {
            const auto u = v.as_u64();
            // For an std::uint16_t, 65535 passes and 65536 is refused. There is no lower check
            // here, so refusing a negative number rests on as_u64 giving no value for it.
            if (!u || *u > std::numeric_limits<T>::max()) {
                error =
                    "invalid value: " + v.describe() + ", expected " + std::string(detail::integer_name<T>());
                return false;
            }
            out = static_cast<T>(*u);
        }
        return true;
    } else if constexpr (detail::is_optional<T>::value) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        // Reading into a separate value means that a refused value leaves the optional as it was.
        typename T::value_type inner{};
        if (!read_value(v, inner, error)) return false;
        out = std::move(inner);
        return true;
    } else if constexpr (detail::is_vector<T>::value) {
        if (!v.is_array()) return detail::invalid_type(v, "a sequence", error), false;
        // The JSON array replaces default elements instead of adding to them. An empty array
        // therefore gives an empty vector.
        out.clear();
        out.reserve(v.size());
        for (auto item : v.items()) {
            // The new element is filled in place. If it is refused, the vector keeps the items
            // before it and the partly read one.
            if (!read_value(item.value, out.emplace_back(), error)) return false;
        }
        return true;
    } else {
        return read_record(v, out, error);
    }
}

template <class T> bool read_record(json::Value v, T &out, std::string &error) {
    constexpr auto &fields = Record<T>::fields;
    // Taken from the type of the tuple, so it is a constant that can size the arrays below.
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    if (v.is_object()) {
        // One walk over the members finds, for every field, the last member of its name.
        std::array<std::optional<json::Value>, count> found{};
        for (auto member : v.members()) {
            std::size_t i = 0;
            // The fold visits the fields in order, and i has already moved on when a match is
            // stored, hence found[i - 1]. With the fields rooms and picked, a member named picked
            // is compared at 0, matches at 1 and lands in found[1]. Both arms end in 0 only to
            // give the conditional one type.
            std::apply(
                [&](const auto &...f) {
                    ((i++, member.key.size() == f.name.size() && member.key == f.name
                               ? (found[i - 1] = member.value, 0)
                               : 0),
                     ...);
                },
                fields);
        }
        std::size_t index = 0;
        bool ok = true;
        // Fields are read in table order, whatever the order of the JSON members. Once ok is false
        // the lambda is no longer called, so error keeps the message of the first field that
        // failed.
        std::apply(
            [&](const auto &...f) {
                ((ok = ok &&
                       [&] {
                           const auto &member = found[index++];
                           // An empty slot means the member was absent and counts as success. A
                           // member that is present but null does reach read_value, which decides
                           // by the field's type.
                           return !member || read_value(*member, out.*(f.member), error);
                       }()),
                 ...);
            },
            fields);
        return ok;
    }
    if (v.is_array()) {
        // This has to come before the copy below, since items has room for exactly count values.
        // Three values for a two-field record are refused here.
        if (v.size() > count) {
            error = "invalid length " + std::to_string(v.size()) + ", expected " +
                    detail::expected_name<T>() + " with " + std::to_string(count) +
                    (count == 1 ? " element" : " elements");
            return false;
        }
        std::array<json::Value, count> items{};
        std::size_t n = 0;
        for (auto item : v.items())
            items[n++] = item.value;
        std::size_t index = 0;
        bool ok = true;
        std::apply(
            [&](const auto &...f) {
                ((ok = ok &&
                       [&] {
                           const std::size_t i = index++;
                           // A shorter array is accepted: with one value for two fields, n is 1,
                           // the first field is read and the second keeps its default.
                           return i >= n || read_value(items[i], out.*(f.member), error);
                       }()),
                 ...);
            },
            fields);
        return ok;
    }
    detail::invalid_type(v, detail::expected_name<T>(), error);
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Writing

template <class T> void write_value(json::Writer &w, const T &value);

namespace detail {

// Field indexes of a record in ascending byte order of their names, worked out at compile time.
template <class T> constexpr auto sorted_field_order() {
    constexpr auto &fields = Record<T>::fields;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    std::array<std::string_view, count> names{};
    std::size_t i = 0;
    std::apply([&](const auto &...f) { ((names[i++] = f.name), ...); }, fields);
    std::array<std::size_t, count> order{};
    for (std::size_t k = 0; k < count; ++k)
        order[k] = k;
    // For the names rooms and picked the order {0, 1} becomes {1, 0}, so picked is written first.
    // Upper-case ASCII letters sort before lower-case ones.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    return order;
}

// K counts output positions and order[K] gives the matching tuple index. order must be constexpr
// to serve as a template argument of std::get, and the comma fold keeps each key directly before
// its value.
template <class T, std::size_t... K>
void write_fields(json::Writer &w, const T &value, std::index_sequence<K...>) {
    constexpr auto order = sorted_field_order<T>();
    constexpr auto &fields = Record<T>::fields;
    ((w.key(std::get<order[K]>(fields).name), write_value(w, value.*(std::get<order[K]>(fields).member))),
     ...);
}

} // namespace detail

template <class T> void write_record(json::Writer &w, const T &value) {
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
    w.begin_object();
    detail::write_fields(w, value, std::make_index_sequence<count>{});
    w.end_object();
}

// Booleans are tested before integers here too, or they would be written as numbers. Signed and
// unsigned integers go to separate calls, so an std::uint64_t above the signed range is not forced
// through a signed type.
template <class T> void write_value(json::Writer &w, const T &value) {
    if constexpr (std::is_same_v<T, std::string>) {
        w.string(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.integer(value);
    } else if constexpr (std::is_integral_v<T>) {
        w.uinteger(value);
    } else if constexpr (detail::is_optional<T>::value) {
        // The key has already been written by write_fields, so an empty optional has to produce a
        // value as well.
        if (value)
            write_value(w, *value);
        else
            w.null();
    } else if constexpr (detail::is_vector<T>::value) {
        w.begin_array();
        for (const auto &item : value)
            write_value(w, item);
        w.end_array();
    } else {
        write_record(w, value);
    }
}

} // namespace marlune::ffi
