// What the windows of reports, diary entries and bulletins use besides their
// own record: the session to send with, the directory (Me and the lookups),
// the process-wide values (myCount), attachments, export and the recipient
// picker.
#pragma once

#include "directory/tseluserform.h"

#include <QList>

#include <functional>
#include <optional>

class QWidget;

namespace tavik {
class Directory;
class Session;
class SettingsStore;
struct Varnix;
} // namespace tavik

namespace tavik::ui {

class Attachments;
class Exporter;
struct ShellContext;

// Opens the recipient picker modally with a role and a type (3: departments)
// and returns the ticked nodes, or nothing when it was cancelled.
using PickFn = std::function<std::optional<QList<TSelUserForm::Pick>>(QWidget *parent, int role, int typeId)>;

struct ItemServices
{
    Session &session;
    Directory &dir;
    Varnix &vars;
    Attachments &attachments;
    Exporter &exporter;
    PickFn pick;
};

// The services of the shell, with the real picker.
ItemServices itemServices(const ShellContext &ctx);
PickFn pickerOf(const Directory &dir, const Varnix &v, SettingsStore *store);

} // namespace tavik::ui
