#pragma once
// JsonUtility_QZ: typed reads out of an already parsed JSON object (the house-ad server's replies)
// that never throw. A missing key, a null or a value of the wrong kind gives the type's default,
// false, and a report in the log with a dump of the whole object.
//
//   nlohmann::json reply = ...;           // an object
//   std::string url;
//   if (JsonUtility_QZ::GetData(reply, "app_url", url)) ...
//
// Types: numbers (int, int64_t, double, float, ...), bool and char are "primitive": any JSON number
// or boolean converts to them with the usual numeric conversion (a double read as an int rounds
// to nearest, ties to even; out of range fails). std::string takes a JSON string only.
// nlohmann::json takes anything, nlohmann::json::object_t an object and nlohmann::json::array_t an
// array. std::optional<X> of a primitive X is "nullable": a null gives nullopt and succeeds.
// std::string and the json types are "reference types": a null gives the empty value and succeeds.
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace nz {

// Parses a small JSON document (server replies, settings) without exceptions. Nesting deeper than
// maxDepth is refused before a tree is built. On failure out is null and error says why and where.
bool ParseSmallJson(std::string_view text, nlohmann::json& out, std::string* error = nullptr,
                    size_t maxDepth = 64);

class JsonUtility_QZ {
 public:
  template <class T>
  static bool GetData(const nlohmann::json& data, const std::string& key, T& ret);

  template <class T>
  static T GetDefaultValue() {
    return T{};
  }
  template <class T>
  static constexpr bool IsNullable() {
    return IsOptional<T>::value;
  }
  static bool IsKeyData(const nlohmann::json& data, const std::string& key);
  // Logs the collection line by line (markers, one line per entry, nested collections indented by
  // four more spaces). left is the indentation; "" for the outermost call.
  static void DumpLog(const nlohmann::json& data, const std::string& left);

  // The names used in the log lines.
  template <class T>
  static std::string TypeName();
  static std::string ValueTypeName(const nlohmann::json& value);

 private:
  template <class T>
  struct IsOptional : std::false_type {};
  template <class T>
  struct IsOptional<std::optional<T>> : std::true_type {};
  template <class T>
  struct Underlying {
    using type = T;
  };
  template <class T>
  struct Underlying<std::optional<T>> {
    using type = T;
  };
  template <class T>
  static constexpr bool IsPrimitive() {
    return std::is_arithmetic_v<T>;  // numbers, bool, char
  }
  template <class T>
  static constexpr bool IsReference() {
    return std::is_same_v<T, std::string> || std::is_same_v<T, nlohmann::json> ||
           std::is_same_v<T, nlohmann::json::object_t> ||
           std::is_same_v<T, nlohmann::json::array_t>;
  }

  // Log lines; each is its exact text.
  static void WarnNotFound(const std::string& key);
  static void WarnNull(const std::string& type, const std::string& key);
  static void WarnNotMatch(const std::string& type, const std::string& valueType,
                           const std::string& key);
  static void WarnError(const std::string& type, const std::string& key, const std::string& e);
  static void LogFail(const std::string& type, const std::string& key, const nlohmann::json& data);

  // Numeric conversion of a JSON number or boolean to X; false with why when out of range.
  template <class X>
  static bool Convert(const nlohmann::json& v, X& out, std::string& why);
};

// ---- implementation of the templates

template <class T>
std::string JsonUtility_QZ::TypeName() {
  using U = std::remove_cv_t<T>;
  if constexpr (IsOptional<U>::value) {
    return "optional<" + TypeName<typename Underlying<U>::type>() + ">";
  } else if constexpr (std::is_same_v<U, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<U, char>) {
    return "char";
  } else if constexpr (std::is_same_v<U, float>) {
    return "float";
  } else if constexpr (std::is_same_v<U, double>) {
    return "double";
  } else if constexpr (std::is_integral_v<U>) {
    return std::string(std::is_signed_v<U> ? "int" : "uint") + std::to_string(sizeof(U) * 8);
  } else if constexpr (std::is_floating_point_v<U>) {
    return "long double";
  } else if constexpr (std::is_same_v<U, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<U, nlohmann::json::object_t>) {
    return "object";
  } else if constexpr (std::is_same_v<U, nlohmann::json::array_t>) {
    return "array";
  } else if constexpr (std::is_same_v<U, nlohmann::json>) {
    return "json";
  } else {
    return "unknown";
  }
}

template <class X>
bool JsonUtility_QZ::Convert(const nlohmann::json& v, X& out, std::string& why) {
  if (v.is_boolean()) {
    out = static_cast<X>(v.get<bool>() ? 1 : 0);
    return true;
  }
  if constexpr (std::is_same_v<X, bool>) {
    if (v.is_number_float()) {
      out = v.get<double>() != 0;
    } else if (v.is_number_unsigned()) {
      out = v.get<uint64_t>() != 0;
    } else {
      out = v.get<int64_t>() != 0;
    }
    return true;
  } else if constexpr (std::is_floating_point_v<X>) {
    if (v.is_number_float()) {
      out = static_cast<X>(v.get<double>());
    } else if (v.is_number_unsigned()) {
      out = static_cast<X>(v.get<uint64_t>());
    } else {
      out = static_cast<X>(v.get<int64_t>());
    }
    return true;
  } else {
    using L = std::numeric_limits<X>;
    if (v.is_number_float()) {
      double d = std::nearbyint(v.get<double>());  // ties to even in the default rounding mode
      if (!std::isfinite(d) || d < static_cast<double>(L::min()) ||
          d >= static_cast<double>(L::max()) + 1.0) {
        why = "Value was either too large or too small for " + TypeName<X>();
        return false;
      }
      out = static_cast<X>(d);
      return true;
    }
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(L::max())) {
        why = "Value was either too large or too small for " + TypeName<X>();
        return false;
      }
      out = static_cast<X>(u);
      return true;
    }
    int64_t i = v.get<int64_t>();
    if constexpr (std::is_signed_v<X>) {
      if (i < static_cast<int64_t>(L::min()) || i > static_cast<int64_t>(L::max())) {
        why = "Value was either too large or too small for " + TypeName<X>();
        return false;
      }
    } else {
      if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(L::max())) {
        why = "Value was either too large or too small for " + TypeName<X>();
        return false;
      }
    }
    out = static_cast<X>(i);
    return true;
  }
}

template <class T>
bool JsonUtility_QZ::GetData(const nlohmann::json& data, const std::string& key, T& ret) {
  using Target = typename Underlying<T>::type;
  static_assert(IsPrimitive<Target>() || IsReference<Target>(),
                "JsonUtility_QZ::GetData: unsupported type");
  const std::string type = TypeName<T>();
  ret = GetDefaultValue<T>();
  if (!data.is_object()) {
    // Not a map at all (the reply was an array, a number, or nothing).
    WarnError(type, key, data.is_null() ? "data is null" : "data is not an object");
    LogFail(type, key, data);
    return false;
  }
  auto it = data.find(key);
  if (it == data.end()) {
    WarnNotFound(key);
    LogFail(type, key, data);
    return false;
  }
  const nlohmann::json& value = *it;
  if (value.is_null()) {
    if constexpr (IsNullable<T>() || IsReference<T>()) {
      ret = GetDefaultValue<T>();
      return true;
    } else {
      WarnNull(type, key);
      LogFail(type, key, data);
      return false;
    }
  }
  if constexpr (IsPrimitive<Target>()) {
    if (value.is_number() || value.is_boolean()) {
      Target converted{};
      std::string why;
      if (!Convert<Target>(value, converted, why)) {
        ret = GetDefaultValue<T>();
        WarnError(type, key, why);
        LogFail(type, key, data);
        return false;
      }
      ret = converted;
      return true;
    }
  } else if constexpr (std::is_same_v<Target, nlohmann::json>) {
    ret = value;
    return true;
  } else if constexpr (std::is_same_v<Target, std::string>) {
    if (value.is_string()) {
      ret = value.get<std::string>();
      return true;
    }
  } else if constexpr (std::is_same_v<Target, nlohmann::json::object_t>) {
    if (value.is_object()) {
      ret = value.get<nlohmann::json::object_t>();
      return true;
    }
  } else if constexpr (std::is_same_v<Target, nlohmann::json::array_t>) {
    if (value.is_array()) {
      ret = value.get<nlohmann::json::array_t>();
      return true;
    }
  }
  WarnNotMatch(type, ValueTypeName(value), key);
  LogFail(type, key, data);
  return false;
}

}  // namespace nz
