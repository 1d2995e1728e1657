#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Copies of the message catalogues built into the program, used when no file is found
// beside it. Paths are relative to the locale folder: "pl/LC_MESSAGES/default.mo",
// "isotolanguagenames.mo".

// The program's messages of one language: "<code>/" and this, under the locale folder.
inline constexpr std::string_view DomainFile = "LC_MESSAGES/default.mo";

// The bytes of one built-in catalogue; empty when there is none under that path.
std::span<const uint8_t> EmbeddedCatalogue(std::string_view relativePath);

// Every built-in catalogue's path, sorted.
std::vector<std::string_view> EmbeddedCataloguePaths();

struct EmbeddedCatalogueFile
{
    std::string_view path;
    std::span<const uint8_t> bytes;
};

// Defined by the source generated at build time from the compiled catalogues.
extern const EmbeddedCatalogueFile kEmbeddedCatalogueFiles[];
extern const std::size_t kEmbeddedCatalogueFileCount;
