//===- HugePageAllocator.h - Memory for the import's large arrays ---------===//
//
// A script of a million operations gives the import tables and stacks of
// tens of megabytes: the symbol table, probed at random once per token, and
// the stacks of frames and bindings that nested lets make as deep as the
// script. They live in the support library's large arrays, mapped on their
// own and, from 2 MiB, in transparent huge pages.
//
//===----------------------------------------------------------------------===//
#ifndef ZORV_IMPORT_HUGEPAGEALLOCATOR_H
#define ZORV_IMPORT_HUGEPAGEALLOCATOR_H

#include "dravn/LargeArrayAllocator.h"

namespace zorv::smt::import {

/// A vector whose storage, once large, lies in pages of its own.
template <typename T> using HugeVector = dravn::LargeVector<T>;

} // namespace zorv::smt::import

#endif
