#include "uploadguard.h"

#include <memory>

namespace tavik::ui {

void keepOnlyWholeUploads(Attachments &attachments, QObject *window, std::function<Attachment()> held,
                          std::function<void(const Attachment &)> put)
{
    // upload() starts the transfer before it returns the new fields, and no
    // upload starts while another transfer runs: at this moment the window
    // still holds what it had before.
    auto before = std::make_shared<Attachment>();
    QObject::connect(&attachments, &Attachments::transferringChanged, window, [before, held](bool on) {
        if (on)
            *before = held();
    });
    QObject::connect(&attachments, &Attachments::uploadFinished, window,
                     [before, held, put = std::move(put)](const QString &fileName, bool ok) {
                         if (!ok && !fileName.isEmpty() && held().FileName == fileName)
                             put(*before);
                     });
}

} // namespace tavik::ui
