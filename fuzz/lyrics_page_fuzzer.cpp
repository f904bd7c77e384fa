// Feeds arbitrary text to the reader of song pages: it ends, and lyrics it finds are text without
// surrounding white space or runs of more than one blank line; every block it cuts out is a piece of
// the page.
#include "Marlune/metadata/GeniusLyrics.h"

#include <cstdint>
#include <cstdlib>

using namespace marlune::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &block : geniusLyricsBlocks(html))
        if (!html.contains(block)) std::abort();
    if (const std::optional<QString> text = geniusPageText(html)) {
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
        if (text->isEmpty() || blank(text->front()) || blank(text->back())) std::abort();
        if (text->contains(QStringLiteral("\n\n\n"))) std::abort();
    }
    return 0;
}
