#pragma once
// A walk over JSON text that builds nothing: it finds where the text stops being JSON (with
// nlohmann's position and wording) and, given a limit, stops a document nested too deep before
// any tree (or recursion over one) exists. Iterative, so depth costs no stack.
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace nz {

struct JsonProbe : nlohmann::json_sax<nlohmann::json> {
  size_t maxDepth = std::numeric_limits<size_t>::max();
  size_t depth = 0;
  bool tooDeep = false;
  size_t position = 0;  // where parsing failed (nlohmann's count, one past the byte)
  std::string what;     // nlohmann's message

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t pos, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    position = pos;
    what = ex.what();
    return false;
  }

 private:
  bool Open() {
    if (++depth > maxDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  }
  bool Close() {
    --depth;
    return true;
  }
};

}  // namespace nz
