// The details of each scene record, and the constant empty details of every
// kind for records without any.
#include "meshpeek/details.h"

namespace meshpeek {

namespace {

// Plain zero-initialisation would leave the three names null, so each is pointed at an empty text
// and a reader of the empty node can use them without a null test.
WholeNode EmptyNode() {
  WholeNode node = {};
  node.Name = "";
  node.InstanceName = "";
  node.ParentName = "";
  return node;
}

WholeMeshObject EmptyObject() {
  WholeMeshObject object = {};
  // Three rows of the unit matrix, then three zeros: elements 0, 4 and 8 are 1, and elements 9 to
  // 11 stay 0.
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) object.Matrix[i] = identity[i];
  for (const char*& name : object.BoxMap.Materials) name = "";
  return object;
}

WholeMaterial EmptyMaterial() {
  WholeMaterial material = {};
  material.Name = "";
  return material;
}

WholeLight EmptyLight() {
  WholeLight light = {};
  // Left at zero, the multiplier would scale a light without details down to nothing.
  light.Multiplier = 1.0f;
  light.Spot.Projector = "";
  return light;
}

// The record at `index` of an array of `count`, or `empty` past it.
template <typename Record>
const Record& At(const Record* records, uint32_t count, size_t index, const Record& empty) {
  // Covers a missing array as well as an index past its end: with a count of 3, index 3 already
  // gives the empty record.
  return records != nullptr && index < count ? records[index] : empty;
}

}  // namespace

// The reference points either into the scene's own array, so it is good only while that scene
// lives, or to a static made on the first call, which lasts until the program ends.
const WholeMeshObject& ObjectDetails(const WholeScene* details, size_t index) {
  static const WholeMeshObject kEmpty = EmptyObject();
  return details ? At(details->Objects, details->ObjectCount, index, kEmpty) : kEmpty;
}

const WholeMaterial& MaterialDetails(const WholeScene* details, size_t index) {
  static const WholeMaterial kEmpty = EmptyMaterial();
  return details ? At(details->Materials, details->MaterialCount, index, kEmpty) : kEmpty;
}

const WholeCamera& CameraDetails(const WholeScene* details, size_t index) {
  static const WholeCamera kEmpty = {};
  return details ? At(details->Cameras, details->CameraCount, index, kEmpty) : kEmpty;
}

const WholeLight& LightDetails(const WholeScene* details, size_t index) {
  static const WholeLight kEmpty = EmptyLight();
  return details ? At(details->Lights, details->LightCount, index, kEmpty) : kEmpty;
}

const WholeNode& TrackDetails(const WholeScene* details, size_t index) {
  static const WholeNode kEmpty = EmptyNode();
  // At() would return the whole track, but callers want the node inside it, so the same tests are
  // written out here.
  if (details == nullptr || details->Tracks == nullptr || index >= details->TrackCount) return kEmpty;
  return details->Tracks[index].Node;
}

// The getters above answer alike for null details and for an index out of range; this tells the
// first case apart.
bool DetailsWereRead(const WholeScene* details) { return details != nullptr; }

}  // namespace meshpeek
