/*
 * Maps symbol names to the SVG files bundled as Qt resources. One static hash holds bare file
 * names; path() looks a name up and puts the resource folder in front, and names() lists the known
 * names in a fixed order. SymbolIcon depends on path() twice: to decide whether a symbol is valid,
 * and to find the file to render. The hash is built on the first call to either function and is
 * read but not changed afterwards.
 */
#include "Marlune/ui/SymbolTable.h"

#include <QHash>

namespace marlune::ui::SymbolTable {

namespace {

// Symbol name -> file under icons/. A name a view uses and this table lacks fails the symbol test.
const QHash<QString, QString> &table() {
    // A function-local static, so it is built once, on first use, and does not depend on the order
    // in which other files' globals are initialised. Several names may share a file:
    // "externaldrive" and "externaldrive.connected.to.line.below" both give hard-drive.svg, and
    // "speaker.wave.2.fill" looks the same as "speaker.wave.3.fill". The reverse does not work: a
    // name listed twice would keep one entry, the later one. Values are file names without a
    // folder, because path() adds it; a folder written here would end up inside the icons folder.
    static const QHash<QString, QString> kTable{
        {QStringLiteral("star"), QStringLiteral("star.svg")},
        {QStringLiteral("star.fill"), QStringLiteral("star-fill.svg")},
        {QStringLiteral("star.slash"), QStringLiteral("star-slash.svg")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy.svg")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up.svg")},
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifying-glass.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill.svg")},
        {QStringLiteral("ellipsis"), QStringLiteral("dots-three-bold.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("play-fill.svg")},
        {QStringLiteral("radio"), QStringLiteral("radio.svg")},
        // Settings and the setup wizard.
        {QStringLiteral("server.rack"), QStringLiteral("hard-drives.svg")},
        {QStringLiteral("circle"), QStringLiteral("circle.svg")},
        {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("hard-drive.svg")},
        {QStringLiteral("externaldrive"), QStringLiteral("hard-drive.svg")},
        {QStringLiteral("play.rectangle"), QStringLiteral("monitor-play.svg")},
        {QStringLiteral("pencil"), QStringLiteral("pencil-simple.svg")},
        {QStringLiteral("list.bullet"), QStringLiteral("list-bullets.svg")},
        {QStringLiteral("chevron.right"), QStringLiteral("caret-right-bold.svg")},
        {QStringLiteral("chevron.left"), QStringLiteral("caret-left-bold.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("check-bold.svg")},
        {QStringLiteral("textformat.123"), QStringLiteral("list-numbers.svg")},
        {QStringLiteral("square.stack.3d.down.right"), QStringLiteral("stack.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill.svg")},
        {QStringLiteral("music.note.list"), QStringLiteral("playlist.svg")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("broadcast.svg")},
        {QStringLiteral("hifispeaker.2.fill"), QStringLiteral("speaker-hifi-fill.svg")},
        {QStringLiteral("speedometer"), QStringLiteral("gauge.svg")},
        {QStringLiteral("alarm"), QStringLiteral("alarm.svg")},
        {QStringLiteral("arrow.up.forward.square"), QStringLiteral("arrow-square-up-right.svg")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("cell-tower.svg")},
        {QStringLiteral("music.note"), QStringLiteral("music-note-fill.svg")},
        {QStringLiteral("play.tv"), QStringLiteral("television.svg")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("squares-four.svg")},
        {QStringLiteral("person.2"), QStringLiteral("users.svg")},
        {QStringLiteral("questionmark"), QStringLiteral("question.svg")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("list.svg")},
        {QStringLiteral("sun.max"), QStringLiteral("sun.svg")},
        {QStringLiteral("moon"), QStringLiteral("moon.svg")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("circle-half.svg")},
        {QStringLiteral("newspaper"), QStringLiteral("newspaper.svg")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkle.svg")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise.svg")},
        {QStringLiteral("ladybug"), QStringLiteral("bug.svg")},
        {QStringLiteral("waveform.slash"), QStringLiteral("waveform-slash.svg")},
        {QStringLiteral("info.circle"), QStringLiteral("info.svg")},
        {QStringLiteral("paintpalette"), QStringLiteral("palette.svg")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrows-clockwise.svg")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("list-dashes.svg")},
        // Now-playing views.
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill.svg")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause-fill.svg")},
        {QStringLiteral("moon.zzz"), QStringLiteral("moon-stars.svg")},
        {QStringLiteral("moon.zzz.fill"), QStringLiteral("moon-stars-fill.svg")},
        {QStringLiteral("hifispeaker.2"), QStringLiteral("speaker-hifi.svg")},
        {QStringLiteral("hifispeaker.fill"), QStringLiteral("speaker-hifi-fill.svg")},
        {QStringLiteral("speaker.fill"), QStringLiteral("speaker-simple-none-fill.svg")},
        {QStringLiteral("speaker.wave.1.fill"), QStringLiteral("speaker-simple-low-fill.svg")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("speaker-simple-high-fill.svg")},
        // The Plex browser.
        {QStringLiteral("antenna.radiowaves.left.and.right.slash"), QStringLiteral("cell-tower-slash.svg")},
        {QStringLiteral("music.note.house"), QStringLiteral("house-music-note.svg")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("speaker-simple-high-fill.svg")},
        {QStringLiteral("quote.bubble"), QStringLiteral("chat-teardrop-text.svg")},
        {QStringLiteral("quote.bubble.fill"), QStringLiteral("chat-teardrop-text-fill.svg")},
        {QStringLiteral("chevron.down"), QStringLiteral("caret-down-bold.svg")},
        {QStringLiteral("backward.fill"), QStringLiteral("rewind-fill.svg")},
        {QStringLiteral("forward.fill"), QStringLiteral("fast-forward-fill.svg")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("skip-back-fill.svg")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("skip-forward-fill.svg")},
        {QStringLiteral("tv"), QStringLiteral("television-simple.svg")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("desktop.svg")},
        // Main window.
        {QStringLiteral("gear"), QStringLiteral("gear.svg")},
        {QStringLiteral("1.circle"), QStringLiteral("number-circle-one.svg")},
        {QStringLiteral("2.circle.fill"), QStringLiteral("number-circle-two-fill.svg")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("funnel-simple.svg")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrows-down-up.svg")},
        {QStringLiteral("arrow.up.arrow.down.circle.fill"), QStringLiteral("sort-ascending-fill.svg")},
        {QStringLiteral("list.number"), QStringLiteral("list-numbers.svg")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("arrow-circle-up.svg")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-circle-down.svg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning.svg")},
        {QStringLiteral("icloud.slash"), QStringLiteral("cloud-slash.svg")},
        // Speaker picker.
        {QStringLiteral("hifispeaker"), QStringLiteral("speaker-hifi.svg")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("check-square-fill.svg")},
        {QStringLiteral("square"), QStringLiteral("square.svg")},
        // Friends.
        {QStringLiteral("plus"), QStringLiteral("plus.svg")},
        {QStringLiteral("flag"), QStringLiteral("flag.svg")},
        {QStringLiteral("xmark"), QStringLiteral("x.svg")},
        // Personal library.
        {QStringLiteral("person.fill"), QStringLiteral("user-fill.svg")},
        {QStringLiteral("guitars.fill"), QStringLiteral("guitar-fill.svg")},
        {QStringLiteral("square.stack.fill"), QStringLiteral("stack-fill.svg")},
        {QStringLiteral("clock.fill"), QStringLiteral("clock-fill.svg")},
        {QStringLiteral("shuffle"), QStringLiteral("shuffle.svg")},
        {QStringLiteral("text.line.first.and.arrowtriangle.forward"), QStringLiteral("text-indent.svg")},
        {QStringLiteral("text.line.last.and.arrowtriangle.forward"), QStringLiteral("list-plus.svg")},
    };
    // Handed out by reference to the one static hash: lookups copy nothing, and iterators taken
    // through separate calls belong to the same container, which path() relies on.
    return kTable;
}

} // namespace

// The match is exact and case-sensitive, so "Star" is unknown although "star" is listed. An empty
// name is not in the table either and gives nullopt, which is how an icon without a symbol becomes
// invalid. A result means that the name is listed; whether the SVG is really in the resources is
// not checked here, so a new entry needs its file bundled under the same name.
// SymbolIcon::render() also uses the returned path as the key for its parsed SVGs.
std::optional<QString> path(const QString &name) {
    // One constFind answers both questions, whether the name exists and which file it has;
    // operator[] is not available on the const hash, and value() would turn an unknown name into
    // an empty string.
    const auto it = table().constFind(name);
    if (it == table().cend()) return std::nullopt;
    // For "doc.on.doc" the iterator points at "copy.svg", and the result is
    // ":/Marlune/Ui/icons/copy.svg". The prefix must agree with the resource folder the icons are
    // bundled under; the leading ":" is what makes Qt read from the resources instead of the disk.
    return QStringLiteral(":/Marlune/Ui/icons/") + *it;
}

// Gives the names, not the files, so two names that share an SVG both appear. The list is the
// caller's own: keys() builds a new one, and changing it leaves the table as it was.
QStringList names() {
    QStringList out = table().keys();
    // QHash keeps no useful order, and its order can differ from run to run, so without the sort
    // the list would not be repeatable. The comparison goes by character code: "1.circle" and
    // "2.circle.fill" come before "alarm", and "star" before "star.fill".
    out.sort();
    return out;
}

} // namespace marlune::ui::SymbolTable
