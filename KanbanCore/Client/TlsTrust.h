#pragma once

#include <QSslConfiguration>

// TLS settings of every request: the system's certificate authorities plus those
// of the PEM file named by ORVO_KANBAN_EXTRA_CA_CERTS. Verification stays on.
namespace TlsTrust {

[[nodiscard]] QSslConfiguration configuration();

}
