// The coordinates of a model point in the current view: along the view's first and second axes
// and its normal, which recombined with those axes give the point back.
#pragma once

// out[0..2]: the point's components along the current view's first axis, second axis and normal
// (a batch run shows the top view, whose axes are the model's).
void point_view_coordinates(const double point[3], double out[3]);
