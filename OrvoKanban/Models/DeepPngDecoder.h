#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Reads PNGs of 16 bits a channel with libpng, as 8 bits a channel at the size
// asked for. Qt's own reader decodes them whole at 16 bits before any scaling
// (8 bytes a pixel), so a small file can cost hundreds of megabytes; here rows
// are reduced to 8 bits and box-filtered into the picture as they arrive, and
// the full-size picture never exists. Interlaced files, whose rows come in
// seven passes, are read whole at 8 bits (4 bytes a pixel) and then scaled.
namespace DeepPngDecoder {

// Whether the bytes start as a PNG whose header announces 16-bit channels.
[[nodiscard]] bool handles(const QByteArray &data);

// What a decode to `target` holds at its peak, in bytes; 0 when the header is
// unusable (the decode itself then fails).
[[nodiscard]] qint64 workingBytes(const QByteArray &data, QSize target);

// The picture at exactly `target`, which must be no larger than the image in
// either direction: premultiplied RGBA when the image has alpha, RGBX without.
// Throws KanbanError::invalidResponse for a damaged file, a header larger than
// maximumPixels, or a target that does not fit. Safe on any thread.
[[nodiscard]] QImage decode(const QByteArray &data, QSize target, qint64 maximumPixels);

} // namespace DeepPngDecoder
