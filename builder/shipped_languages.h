// The translations stptool carries for products to use: the files of languages/ besides the two
// built into the programs (params::BuiltInLanguageFiles). A product names them in its
// [product] Languages; a [languages] file of the publisher's replaces one or adds another.
#pragma once

#include <span>

#include "params/translation.h"

namespace builder {

std::span<const params::LanguageFile> ShippedLanguageFiles();

}  // namespace builder
