//===- CommandLine.h - Process-wide command-line options ------------------===//
//
// An option object registers itself, on construction, with the process's
// option registry and leaves it on destruction. The host tool reads the
// registry to put every option on its command line, where its command-line
// parser reads and checks the text and sets the value; the value can be read
// at any time.
//
//===----------------------------------------------------------------------===//
#ifndef DRAVN_COMMANDLINE_H
#define DRAVN_COMMANDLINE_H

#include "dravn/StringRef.h"

#include <string>
#include <vector>

namespace dravn::cl {

struct desc {
  explicit desc(StringRef text) : text(text) {}
  StringRef text;
};

template <typename T> struct initializer {
  explicit initializer(const T &value) : value(value) {}
  const T &value;
};
template <typename T> initializer<T> init(const T &value) {
  return initializer<T>(value);
}

/// The type-independent part of an option, as the host tool sees it. The
/// kinds of option are the specializations of `opt`.
class Option {
public:
  Option(const Option &) = delete;
  Option &operator=(const Option &) = delete;

  const std::string &getArgName() const { return argName; }
  const std::string &getDescription() const { return description; }
  /// Back to the default value, as if the option had never been given.
  virtual void reset() = 0;

protected:
  Option(StringRef argName, StringRef description);
  virtual ~Option();

private:
  std::string argName, description;
};

template <typename T> class opt;

/// A flag: given alone it means true, and it also takes =true or =false.
template <> class opt<bool> final : public Option {
public:
  opt(StringRef argName, const desc &description,
      const initializer<bool> &initial)
      : Option(argName, description.text), value(initial.value),
        defaultValue(initial.value) {}
  ~opt() override = default;

  bool getValue() const { return value; }
  operator bool() const { return value; }
  opt &operator=(bool newValue) {
    value = newValue;
    return *this;
  }
  bool getDefault() const { return defaultValue; }

  void reset() override { value = defaultValue; }

private:
  bool value, defaultValue;
};

/// The options registered now, in the order of registration.
std::vector<Option *> getRegisteredOptions();
/// The registered option with this argument name, or null.
Option *findOption(StringRef argName);

} // namespace dravn::cl

#endif
