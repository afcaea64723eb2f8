#pragma once

#include <QString>

#include "evaluation/LiveRefresh.h"
#include "evaluation/UnitCreateRatingFinal.h"

// The jury's count of the sheet's olympiad afresh, by the one statement that counts every work,
// whatever the history says: what the sheet's count must equal after any number of looks that
// read only the history.
inline QString juryAfresh(TFormCreateRatingFinal& form) {
    LiveReader reader(QStringLiteral("afresh"));
    LiveRequest request = form.live()->question();
    request.history = HistorySource::None;
    const LiveAnswer answer = reader.read(request);
    return answer.counted ? juryText(answer.jury)
                          : QStringLiteral("(not counted: %1)").arg(answer.lost);
}
