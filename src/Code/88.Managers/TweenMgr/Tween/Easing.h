// The easing curves of the tween methods QuadIn (2) to BounceInOut (19): each takes the progress fraction of a
// cycle and gives the eased fraction. Pure functions; CTweenMgr::applyEasing picks one by method number.
#pragma once

namespace qor::Easing {

double QuadIn(double x);
double QuadOut(double x);
double QuadInOut(double x);
double ExpoIn(double x);
double ExpoOut(double x);
double ExpoInOut(double x);
double CircIn(double x);
double CircOut(double x);
double CircInOut(double x);
double BackIn(double x);
double BackOut(double x);
double BackInOut(double x);
double ElasticIn(double x);
double ElasticOut(double x);
double ElasticInOut(double x);
double BounceIn(double x);
double BounceOut(double x);
double BounceInOut(double x);

}  // namespace qor::Easing
