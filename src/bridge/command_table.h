#pragma once

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velorin::bridge {

// Arguments of the wrong number or kind; the page receives it as a params error.
class ParamsError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Converts one positional argument to the type the handler takes; throws ParamsError when
// the JSON value is of another kind.
template <typename T>
T argumentAs(const boost::json::value& value, std::size_t index);

template <>
std::string argumentAs<std::string>(const boost::json::value& value, std::size_t index);
template <>
std::int64_t argumentAs<std::int64_t>(const boost::json::value& value, std::size_t index);
template <>
bool argumentAs<bool>(const boost::json::value& value, std::size_t index);
template <>
boost::json::value argumentAs<boost::json::value>(const boost::json::value& value,
                                                  std::size_t index);
template <>
boost::json::array argumentAs<boost::json::array>(const boost::json::value& value,
                                                  std::size_t index);
template <>
boost::json::object argumentAs<boost::json::object>(const boost::json::value& value,
                                                    std::size_t index);
template <>
std::vector<std::string> argumentAs<std::vector<std::string>>(const boost::json::value& value,
                                                              std::size_t index);

// An argument that may be left out (or given as null) when it and all after it are optional.
template <typename T>
T argumentAt(const boost::json::array& params, std::size_t index) {
  if constexpr (IsOptional<T>::value) {
    if (index >= params.size() || params[index].is_null()) return std::nullopt;
    return argumentAs<typename T::value_type>(params[index], index);
  } else {
    return argumentAs<T>(params[index], index);
  }
}

void checkArgumentCount(std::size_t given, std::size_t required, std::size_t total);

template <typename... Args>
constexpr std::size_t requiredCount() {
  constexpr bool optional[] = {IsOptional<Args>::value..., false};
  std::size_t required = 0;
  for (std::size_t i = 0; i < sizeof...(Args); ++i)
    if (!optional[i]) required = i + 1;
  return required;
}

template <typename F>
struct Signature : Signature<decltype(&F::operator())> {};
template <typename R, typename C, typename... Args>
struct Signature<R (C::*)(Args...) const> {
  using Result = R;
  using Arguments = std::tuple<std::decay_t<Args>...>;
};
template <typename R, typename... Args>
struct Signature<R (*)(Args...)> {
  using Result = R;
  using Arguments = std::tuple<std::decay_t<Args>...>;
};

template <typename R, typename F, typename... Args, std::size_t... I>
boost::json::value invokeWith(const F& function, const boost::json::array& params,
                              std::index_sequence<I...>) {
  checkArgumentCount(params.size(), requiredCount<Args...>(), sizeof...(Args));
  // Braced initialisation converts the arguments left to right.
  std::tuple<Args...> arguments{argumentAt<Args>(params, I)...};
  if constexpr (std::is_void_v<R>) {
    std::apply(function, std::move(arguments));
    return nullptr;
  } else {
    return boost::json::value_from(std::apply(function, std::move(arguments)));
  }
}

template <typename F, typename Tuple>
struct Invoker;
template <typename F, typename... Args>
struct Invoker<F, std::tuple<Args...>> {
  static boost::json::value call(const F& function, const boost::json::array& params) {
    using Result = typename Signature<F>::Result;
    return invokeWith<Result, F, Args...>(function, params, std::index_sequence_for<Args...>{});
  }
};

}  // namespace detail

// The commands that pages may call, by name. Filled before the bridge starts and only read
// afterwards, from several threads at once.
//
// A command is any callable whose parameters are std::string, std::int64_t, bool,
// std::vector<std::string>, boost::json::array, boost::json::object or boost::json::value
// (trailing parameters may be std::optional of these); the table checks the number and
// kinds of the positional JSON arguments against them, so a handler only ever sees valid
// arguments. The result is anything boost::json::value_from accepts; void answers null.
//
//   table.add("getChannel", [&](std::int64_t id) { return ...; });
class CommandTable {
 public:
  using Handler = std::function<boost::json::value(const boost::json::array& params)>;
  // What a page learns of a failed command besides its message: the JSON-RPC error's
  // "data" member, or null for none.
  using ErrorDescriber = std::function<boost::json::value(const std::exception& error)>;

  template <typename F>
  void add(std::string name, F function) {
    using Arguments = typename detail::Signature<F>::Arguments;
    addRaw(std::move(name), [function = std::move(function)](const boost::json::array& params) {
      return detail::Invoker<F, Arguments>::call(function, params);
    });
  }

  // Registers a handler that takes the raw positional arguments.
  void addRaw(std::string name, Handler handler);

  // The handler of a command, or nullptr for an unknown name.
  const Handler* find(std::string_view name) const;

  // Lets pages tell kinds of failure apart (for example Twitch unreachable) without
  // reading their messages.
  void describeErrorsWith(ErrorDescriber describer) { describer_ = std::move(describer); }
  boost::json::value describe(const std::exception& error) const {
    return describer_ ? describer_(error) : boost::json::value(nullptr);
  }

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
  ErrorDescriber describer_;
};

}  // namespace velorin::bridge
