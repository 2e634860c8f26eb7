/*
 * Each part is tested on its own, so an outcome holding several shows them one after another,
 * notices first.
 */
#include "datastore/SharedOutcome.h"

#include "platform/DesktopServices.h"

void TSharedOutcome::Show(DbErrorReporter &errors, platform::DesktopServices &desktop) const
{
    notices.Show(errors, desktop);
    if (stateBox)
        desktop.show(*stateBox);
    if (unreachableBox)
        desktop.show(*unreachableBox);
    if (!failure.isEmpty())
        desktop.showMessage(platform::MessageKind::Warning, failure);
}
