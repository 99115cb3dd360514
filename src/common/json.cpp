// Boost.JSON's compiled part, built once into the core library (instrumented along with
// the rest of the code in the sanitizer builds).
#include <boost/json/src.hpp>
