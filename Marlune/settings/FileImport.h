#pragma once
// Copies a file the user picked into a folder of the documents folder ("custom_playlists",
// "custom_logos") under a fresh UUID name with a fixed extension, and answers the copy's file URL,
// which the playlist loader and the logo loader read. The copy streams (playlists reach 100 MB).
// Any failure answers nothing and leaves nothing behind.

#include <QString>
#include <QUrl>

#include <optional>

namespace marlune::settings {

inline constexpr auto kPlaylistFolder = "custom_playlists";
inline constexpr auto kLogoFolder = "custom_logos";

// The user's documents folder (created when missing), or "" when there is none.
QString documentsFolder();

std::optional<QString> importPickedFile(const QUrl &picked, const QString &documentsDir,
                                        const QString &folder, const QString &extension);

} // namespace marlune::settings
