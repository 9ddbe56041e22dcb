// The service's backlog list (snake_case keys). Reading fails only with
// DecodingError; an accepted list reads the same again, and the picker finds
// every backlog by its id and by its own name.
#include "FuzzCheck.h"
#include "Wire/DecodingError.h"
#include "Wire/WireDecoder.h"

#include <QRegularExpression>

namespace {

// A query of this form picks by id alone, so a name of this form is not
// looked for as text.
bool readsAsNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    return number.match(text.trimmed()).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input = FuzzInput::bytes(data, size);
    BacklogsResponse response;
    try {
        response = WireDecoder::decode<BacklogsResponse>(input);
    } catch (const DecodingError &) {
        return 0;
    }
    const BacklogsResponse again = WireDecoder::decode<BacklogsResponse>(input);
    FUZZ_CHECK(again.data == response.data && again.meta.pagination == response.meta.pagination);

    for (const BacklogSummary &summary : std::as_const(response.data)) {
        FUZZ_CHECK(summary.matches(QString()));
        FUZZ_CHECK(summary.matches(QString::number(summary.id)));
        if (!readsAsNumber(summary.name))
            FUZZ_CHECK(summary.matches(summary.name));
    }
    return 0;
}
