// Loading a shared library on its first use instead of at program start.
//
// Every library the program links is mapped and relocated before main()
// runs; the large ones (codec and network stacks, each with dozens of
// dependencies) cost more start-up time than the whole first window. A
// part that needs one only now and then names the functions it calls in a
// table of function pointers and fills it here the first time it is needed.
//
//   #define MY_FUNCTIONS(X) X(foo_open) X(foo_read)
//   struct TFooApi { MY_FUNCTIONS(LAZYLOAD_POINTER) };
//   const TFooApi *FooApi() {
//     static TFooApi api;
//     static const bool loaded = lazyload::LoadLibrarySymbols(
//         {"libfoo.so.1"}, {MY_FUNCTIONS(LAZYLOAD_SYMBOL)});   // needs `api` in scope
//     return loaded ? &api : nullptr;
//   }
//
// The header file of the library still gives every pointer its exact type
// (decltype of the declared function), so a call through the table is
// checked by the compiler like a direct call.
#pragma once

#include <initializer_list>
#include <string>

// One member per function: `decltype(&name) name = nullptr;`
#define LAZYLOAD_POINTER(name) decltype(&::name) name = nullptr;
// One table entry per function, for a table object called `api`.
#define LAZYLOAD_SYMBOL(name) lazyload::TSymbol{#name, reinterpret_cast<void **>(&api.name)},

namespace lazyload {

struct TSymbol {
  const char *Name;
  void **Slot;
};

// The names one library may have; the first that loads is taken. Each may
// be a bare soname, found the way the dynamic linker finds libraries.
using TFileNames = std::initializer_list<const char *>;

// Opens the library and resolves every symbol. All or nothing: when a file
// or a symbol is missing, every slot is left empty, the library is closed
// again, and *error (when given) says which.
// Not thread-safe by itself: callers fill their table once (a function-local
// static initialiser does that safely).
bool LoadLibrarySymbols(TFileNames fileNames, std::initializer_list<TSymbol> symbols, std::string *error = nullptr);

// The same for a table whose functions come from several libraries (one
// package split into parts): every library must load, and each symbol is
// taken from the first library, in the order given, that has it.
bool LoadLibrariesSymbols(std::initializer_list<TFileNames> libraries, std::initializer_list<TSymbol> symbols,
                          std::string *error = nullptr);

}  // namespace lazyload
