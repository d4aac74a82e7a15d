// SPDX-FileCopyrightText: 2026 The Flowtally developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>

#include <array>

namespace ft {

// The activity pictures of the tray icon and the main window: eight sets of
// four. Within a set the order is fixed: 1 no traffic, 2 sending only,
// 3 receiving only, 4 receiving and sending. The pictures are drawn as
// vectors at whatever size and scale the panel asks for, so they stay sharp
// on any display.
class TrayIcons
{
public:
    static constexpr int kSetCount = 8;
    static constexpr int kImagesPerSet = 4;

    TrayIcons();

    // The picture at 1-based position image (1 to 4) of the set (0 to 7).
    // A set or position that does not exist throws an ft::Failure.
    const QIcon& icon(int set, int image) const;

    // The 1-based picture that stands for this update's activity.
    static int activityImage(bool recvActive, bool sentActive) noexcept;

private:
    std::array<std::array<QIcon, kImagesPerSet>, kSetCount> m_icons;
};

} // namespace ft
