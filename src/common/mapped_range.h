#pragma once

#include <iterator>
#include <utility>

namespace velorin::common {

// The elements of a range, each passed through `function` as it is reached: a lazy view
// for range-for loops, like std::views::transform, that clang 14 also accepts with
// libstdc++ 12 (the fuzz targets are built with clang). The range must outlive the view.
template <typename Range, typename Function>
class MappedRange {
 public:
  MappedRange(Range& range, Function function) : _range(&range), _function(std::move(function)) {}

  using BaseIterator = decltype(std::begin(std::declval<Range&>()));
  using BaseSentinel = decltype(std::end(std::declval<Range&>()));

  struct Sentinel {
    BaseSentinel end;
  };

  class Iterator {
   public:
    Iterator(BaseIterator current, const Function* function)
        : _current(std::move(current)), _function(function) {}
    decltype(auto) operator*() const { return (*_function)(*_current); }
    Iterator& operator++() {
      ++_current;
      return *this;
    }
    bool operator==(const Sentinel& sentinel) const { return _current == sentinel.end; }

   private:
    BaseIterator _current;
    const Function* _function;
  };

  Iterator begin() const { return Iterator(std::begin(*_range), &_function); }
  Sentinel end() const { return Sentinel{std::end(*_range)}; }

 private:
  Range* _range;
  Function _function;
};

template <typename Range, typename Function>
MappedRange<Range, Function> mapRange(Range& range, Function function) {
  return MappedRange<Range, Function>(range, std::move(function));
}

}  // namespace velorin::common
