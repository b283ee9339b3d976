// Keeps a window from holding an attachment whose upload did not arrive
// whole (cancelled, refused or broken off): its item would announce a file
// that the server has only part of, and every recipient would get that part.
#pragma once

#include "attachments.h"

#include <functional>

namespace tavik::ui {

// held() reads the window's attachment fields; put() stores and shows them.
// When an upload fails while the window still holds the fields upload()
// gave it, put() gets back what the window held as the transfer began.
// Both are called only while window lives.
void keepOnlyWholeUploads(Attachments &attachments, QObject *window, std::function<Attachment()> held,
                          std::function<void(const Attachment &)> put);

} // namespace tavik::ui
