// SPDX-FileCopyrightText: 2026 The nwSysTray authors
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "NotifyRecord.h"

namespace nwsystray {

QByteArray cutTip(const QString& tip)
{
    QByteArray bytes = tip.toUtf8();
    if (bytes.size() <= kTipBytes)
        return bytes;
    // Step back over continuation bytes (10xxxxxx) so the cut lands on the
    // first byte of a character, which is then dropped whole.
    qsizetype cut = kTipBytes;
    while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return bytes;
}

} // namespace nwsystray
