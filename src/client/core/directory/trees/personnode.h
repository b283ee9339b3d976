// The text and image of a person node from the person's presence state.
#pragma once

#include "protocol/protocol.h"

namespace tavik::trees {

int personImage(const Employee &e);
QString personText(const Employee &e);
// "显示为脱机" and "断开" (any letter case).
bool personOffline(const Employee &e);

} // namespace tavik::trees
