/*
 * Builds the two kinds of progress report; fields a builder leaves unset keep the struct's zero
 * defaults.
 */
#include "runner/driver/cPatchExecIntf.h"

TProgressParam MakeStartProgress(int32_t min, int32_t max, int32_t position, bool isDetail,
                                 const std::string& text) {
    TProgressParam p;
    p.Min = min;
    // TProgressParam has no Max field, so a start report carries the bar's upper bound in Value.
    p.Value = max;
    p.Position = position;
    p.IsDetail = isDetail;
    p.Text = text;
    return p;
}

TProgressParam MakeStepProgress(int32_t value, bool isDetail, const std::string& text) {
    TProgressParam p;
    p.Value = value;
    p.IsDetail = isDetail;
    p.Text = text;
    return p;
}
