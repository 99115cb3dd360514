#pragma once

#include <boost/json/value.hpp>
#include <concepts>
#include <iterator>
#include <optional>

#include "apiclient/baseresource.h"
#include "apiclient/errors.h"

namespace velorin::apiclient::helix {

// A record that the base page hook can build from one element of a page's `data` array.
template <typename Record>
concept PageRecord = std::constructible_from < Record,
        std::shared_ptr<API>,
const boost::json::object& > ;

// The text under `pagination`.`cursor` of a page answer, or none.
std::optional<std::string> paginationCursor(const boost::json::value& answer);

// The value of the query argument `first` as a number: none when absent or null.
// Throws std::invalid_argument for a value that is not a whole number.
std::optional<std::int64_t> firstArgument(const QueryArgs& kwargs);

// The objects of a page answer's `data` array; throws std::runtime_error when it has none.
const boost::json::array& pageData(const boost::json::value& answer);

// A collection that pages in the Helix manner: the page size goes out as `first`, the
// previous page's cursor as `after`, and each answer brings the next cursor under
// `pagination`.`cursor`. Pages are fetched lazily while the collection is iterated, so a
// caller that stops early causes no further request; the error of a page request (an
// HttpStatusError too) reaches the iterating caller. Collections override the two hooks to decide
// whether and how they page. A collection belongs to the thread that iterates it.
template <typename Record>
class Resource : public BaseResource<Record> {
 public:
  using Base = BaseResource<Record>;
  using Element = typename Base::Element;
  using Base::FIRST_API_LIMIT;

  class Iterator;

  Resource(std::string path, std::shared_ptr<API> api, std::vector<Element> data = {},
           QueryArgs kwargs = {})
      : Base(std::move(path), std::move(api), std::move(data), std::move(kwargs)) {}

  // Iteration: the held records when there are any (no request); otherwise, when
  // `_can_paginate` allows, page by page. Each iteration starts again from the paging state
  // that the first one began with, so iterating twice yields the same listing twice.
  Iterator begin() { return Iterator(*this); }
  std::default_sentinel_t end() const { return std::default_sentinel; }

  // The i-th held record, or null past the held list. Never fetches a page.
  Element operator[](std::size_t i) const {
    return i < this->_data.size() ? this->_data[i] : nullptr;
  }

  virtual bool _can_paginate() const { return true; }

  // The page hook: one record per entry of the answer's `data` array, in order.
  virtual std::vector<Element> _handle_pagination_response(const boost::json::value& answer) {
    if constexpr (PageRecord<Record>) {
      std::vector<Element> records;
      for (const auto& entry : pageData(answer)) {
        if (!entry.is_object()) throw std::runtime_error("page data entry is not an object");
        records.push_back(std::make_shared<const Record>(this->_api, entry.get_object()));
      }
      return records;
    } else {
      throw std::logic_error("this collection must provide its page hook");
    }
  }

  // Fetches the page after the current cursor and takes the next cursor from it.
  Cache::Value _next_page(bool ignore_cache = false) {
    this->_kwargs.set("after", _cursor ? QueryValue(*_cursor) : QueryValue(nullptr));
    Cache::Value answer = this->_api->get(this->_path, this->_kwargs, {}, ignore_cache);
    _cursor = paginationCursor(*answer);
    return answer;
  }

  const std::optional<std::string>& cursor() const { return _cursor; }

 protected:
  std::optional<std::string> _cursor;

 private:
  // The paging state the first iteration began with.
  struct Start {
    std::optional<QueryValue> first;
    std::optional<std::string> cursor;
  };

  void beginIteration() {
    if (!_start) {
      const QueryValue* first = this->_kwargs.find("first");
      _start = Start{first ? std::optional<QueryValue>(*first) : std::nullopt, _cursor};
      return;
    }
    if (_start->first) {
      this->_kwargs.set("first", *_start->first);
    } else {
      this->_kwargs.erase("first");
    }
    _cursor = _start->cursor;
  }

  std::optional<Start> _start;
};

// An input iterator over a Resource; it reaches the collection's paging state, so it must
// not outlive the collection.
template <typename Record>
class Resource<Record>::Iterator {
 public:
  using value_type = Element;
  using difference_type = std::ptrdiff_t;

  explicit Iterator(Resource& owner) : _owner(&owner) {
    if (!owner._data.empty()) {
      _page = owner._data;
      _lastPage = true;
    } else if (owner._can_paginate()) {
      owner.beginIteration();
      _remaining = firstArgument(owner._kwargs);
      if (!_remaining) owner._kwargs.set("first", FIRST_API_LIMIT);
      _lastPage = false;
    }
    settle();
  }
  Iterator(Iterator&&) noexcept = default;
  Iterator& operator=(Iterator&&) noexcept = default;

  const Element& operator*() const { return _page[_index]; }
  const Element* operator->() const { return &_page[_index]; }
  Iterator& operator++() {
    ++_index;
    settle();
    return *this;
  }
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return _done; }

 private:
  // Moves on to the next page while the current one is used up and more may follow.
  void settle() {
    while (_index >= _page.size()) {
      if (_lastPage || (_remaining && *_remaining <= 0)) {
        _done = true;
        return;
      }
      fetchPage();
    }
  }

  void fetchPage() {
    if (_remaining) _owner->_kwargs.set("first", asked());
    // An error status reaches the caller, so that a list cut short never passes for whole.
    const Cache::Value answer = _owner->_next_page();
    _page = _owner->_handle_pagination_response(*answer);
    _index = 0;
    if (_remaining) {
      // The size asked for counts, not the number received, unless more came than remained.
      const auto received = static_cast<std::int64_t>(_page.size());
      _remaining = received > *_remaining ? 0 : *_remaining - asked();
    }
    const auto& cursor = _owner->_cursor;
    if (!cursor || cursor->empty()) _lastPage = true;
  }

  std::int64_t asked() const { return std::min(FIRST_API_LIMIT, *_remaining); }

  Resource* _owner;
  std::vector<Element> _page;
  std::size_t _index = 0;
  std::optional<std::int64_t> _remaining;
  bool _lastPage = true;
  bool _done = false;
};

}  // namespace velorin::apiclient::helix
