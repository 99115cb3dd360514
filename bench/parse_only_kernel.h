// The walk of parseOnly for one simdjson kernel, included once by each kernel's source with
// VELORIN_BENCH_KERNEL naming the kernel's namespace; the source is compiled for the kernel's
// instruction set. The benchmarks alone are built this way: code shared with the rest of the
// program (the standard library's, simdjson's own) may be compiled for that set too, which
// only a program that never runs on an older processor can afford.
#include <simdjson.h>

#include <type_traits>

#include "parse_only.h"

namespace velorin::bench::VELORIN_BENCH_KERNEL {

namespace od = simdjson::ondemand;

namespace {

std::size_t visit(od::value value) {
  switch (value.type().value()) {
    case od::json_type::object: {
      std::size_t sum = 0;
      for (auto field : value.get_object()) {
        sum += field.unescaped_key().value().size();
        sum += visit(field.value().value());
      }
      return sum;
    }
    case od::json_type::array: {
      std::size_t sum = 0;
      for (auto element : value.get_array())
        sum += visit(element.value());
      return sum;
    }
    case od::json_type::string:
      return value.raw_json_token().size();
    case od::json_type::number:
      return static_cast<std::size_t>(value.get_number().value().get_double());
    case od::json_type::boolean:
      return value.get_bool().value() ? 1 : 0;
    case od::json_type::null:
      return value.is_null().value() ? 1 : 0;
  }
  return 0;
}

}  // namespace

std::size_t parseOnly(std::string_view text, std::size_t capacity) {
  thread_local od::parser parser;
  auto document = parser.iterate(simdjson::padded_string_view(text.data(), text.size(), capacity));
  return visit(document.get_value().value());
}

}  // namespace velorin::bench::VELORIN_BENCH_KERNEL
