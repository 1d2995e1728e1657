/*
 * Looks up built-in catalogue bytes by exact path with a linear scan of the generated table, and
 * lists every path sorted.
 */
#include "i18n/MoEmbedded.h"

#include <algorithm>

std::span<const uint8_t> EmbeddedCatalogue(std::string_view relativePath)
{
    for (std::size_t i = 0; i < kEmbeddedCatalogueFileCount; ++i) {
        if (kEmbeddedCatalogueFiles[i].path == relativePath)
            return kEmbeddedCatalogueFiles[i].bytes;
    }
    // An unknown path yields an empty span.
    return {};
}

std::vector<std::string_view> EmbeddedCataloguePaths()
{
    std::vector<std::string_view> paths;
    for (std::size_t i = 0; i < kEmbeddedCatalogueFileCount; ++i)
        paths.push_back(kEmbeddedCatalogueFiles[i].path);
    std::sort(paths.begin(), paths.end());
    return paths;
}
