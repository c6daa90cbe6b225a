// Builds three.js objects straight from meshpeek-gltf's conversion as
// mp.toParts hands it: the document's records (nodes, meshes, materials,
// textures, cameras, lights, the animation) and its binary data, whose
// arrays become the geometries' attributes as views, without a copy and
// without a per-face loop.
//
//   const built = await buildScene(mp.toParts(bytes).document);   // { scene, animations, cameras }
import {
  AnimationClip, Box3, BufferAttribute, BufferGeometry, ClampToEdgeWrapping, DoubleSide, Group, InterpolateDiscrete,
  InterpolateLinear, Interpolant, Mesh, MeshPhysicalMaterial, MeshStandardMaterial, MirroredRepeatWrapping,
  PerspectiveCamera, PointLight, QuaternionKeyframeTrack, RepeatWrapping, Sphere, SpotLight, Texture, Vector3,
  VectorKeyframeTrack,
} from 'three';

const ARRAYS = { 5126: Float32Array, 5125: Uint32Array, 5123: Uint16Array, 5121: Uint8Array };
const WRAPS = { 10497: RepeatWrapping, 33071: ClampToEdgeWrapping, 33648: MirroredRepeatWrapping };

// An accessor's values as a typed array over the binary data (every view
// lies at a multiple of 4 bytes, tightly packed).
function accessorArray(doc, index) {
  const a = doc.accessors, at = 4 * index;
  return new ARRAYS[a[at + 2]](doc.bin.buffer, doc.bin.byteOffset + a[at], a[at + 1] * a[at + 3]);
}

// glTF's cubic Hermite spline (CUBICSPLINE): per key an in-tangent, the
// value and an out-tangent, the tangents scaled by the keys' time apart.
class CubicSplineInterpolant extends Interpolant {
  constructor(times, values, width, result, normalise) {
    super(times, values, width, result);
    this.normalise = normalise;
  }

  copySampleValue_(index) {
    const result = this.resultBuffer, values = this.sampleValues, width = this.valueSize;
    const at = index * width * 3 + width;
    for (let i = 0; i < width; ++i) result[i] = values[at + i];
    return result;
  }

  interpolate_(i1, t0, t, t1) {
    const result = this.resultBuffer, values = this.sampleValues, width = this.valueSize, stride = 3 * width;
    const span = t1 - t0, s = (t - t0) / span, s2 = s * s, s3 = s2 * s;
    const h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    const k0 = (i1 - 1) * stride, k1 = i1 * stride;
    let length = 0;
    for (let i = 0; i < width; ++i) {
      const p0 = values[k0 + width + i], m0 = values[k0 + 2 * width + i] * span;
      const p1 = values[k1 + width + i], m1 = values[k1 + i] * span;
      result[i] = h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1;
      length += result[i] * result[i];
    }
    if (this.normalise && length > 0) for (let i = 0; i < width; ++i) result[i] /= Math.sqrt(length);
    return result;
  }
}

function colourSpaced(texture) {
  if ('colorSpace' in texture) texture.colorSpace = 'srgb';
  else texture.encoding = 3001;  // three before 0.152: sRGBEncoding
  return texture;
}

// The textures, one per glTF texture, their images decoded in parallel; a
// texture whose image cannot be decoded is left out (its material keeps its colour).
async function makeTextures(doc) {
  const { textures = [], images = [], samplers = [] } = doc.json;
  const decode = async (image) => {
    if (image.bufferView === undefined || typeof createImageBitmap !== 'function') return null;
    const at = doc.views[2 * image.bufferView], bytes = doc.bin.subarray(at, at + doc.views[2 * image.bufferView + 1]);
    try {
      return await createImageBitmap(new Blob([bytes], { type: image.mimeType }),
                                     { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    } catch (error) {
      return null;
    }
  };
  const bitmaps = await Promise.all(images.map(decode));
  return textures.map((t) => {
    const bitmap = bitmaps[t.source];
    if (!bitmap) return null;
    const texture = colourSpaced(new Texture(bitmap));
    const sampler = samplers[t.sampler] || {};
    texture.wrapS = WRAPS[sampler.wrapS] ?? RepeatWrapping;
    texture.wrapT = WRAPS[sampler.wrapT] ?? RepeatWrapping;
    texture.flipY = false;  // glTF's UVs start at the image's top
    texture.needsUpdate = true;
    return texture;
  });
}

// A material's texture reference as a three.js texture (a copy sharing the
// image when it has its own KHR_texture_transform).
function textureOf(textures, ref) {
  const texture = ref ? textures[ref.index] : null;
  if (!texture) return null;
  const transform = ref.extensions && ref.extensions.KHR_texture_transform;
  if (!transform) return texture;
  const copy = texture.clone();
  if (transform.offset) copy.offset.fromArray(transform.offset);
  if (transform.scale) copy.repeat.fromArray(transform.scale);
  if (transform.rotation) copy.rotation = transform.rotation;
  copy.needsUpdate = true;
  return copy;
}

function makeMaterial(json, textures) {
  const pbr = json.pbrMetallicRoughness || {};
  const base = pbr.baseColorFactor || [1, 1, 1, 1];
  const specular = json.extensions && json.extensions.KHR_materials_specular;
  const blend = json.alphaMode === 'BLEND';
  const material = specular ? new MeshPhysicalMaterial() : new MeshStandardMaterial();
  material.name = json.name || '';
  material.color.setRGB(base[0], base[1], base[2]);
  material.opacity = blend ? base[3] : 1;
  material.transparent = blend;
  material.depthWrite = !blend;
  material.metalness = pbr.metallicFactor ?? 1;
  material.roughness = pbr.roughnessFactor ?? 1;
  if (json.emissiveFactor) material.emissive.setRGB(...json.emissiveFactor);
  if (json.doubleSided) material.side = DoubleSide;
  material.map = textureOf(textures, pbr.baseColorTexture);
  material.emissiveMap = textureOf(textures, json.emissiveTexture);
  if (specular) {
    material.specularIntensity = specular.specularFactor ?? 1;
    if (specular.specularColorFactor) material.specularColor.setRGB(...specular.specularColorFactor);
    material.specularColorMap = textureOf(textures, specular.specularColorTexture);
  }
  return material;
}

// The materials by glTF index (-1: glTF's default material), each also in
// a flat-shaded copy for primitives without normals (faceted faces only).
function materialStore(doc, textures) {
  const smooth = new Map(), flat = new Map();
  const get = (index, isFlat) => {
    const made = isFlat ? flat : smooth;
    let material = made.get(index);
    if (material === undefined) {
      material = isFlat ? get(index, false).clone() : makeMaterial(index >= 0 ? doc.json.materials[index] : {}, textures);
      material.flatShading = isFlat;
      made.set(index, material);
    }
    return material;
  };
  return get;
}

// One geometry per primitive (one per object and material): the
// attributes and indices are views of the binary data; the bounds the
// converter wrote spare three.js a pass over the positions.
function makeGeometry(doc, primitive) {
  const p = doc.primitives, at5 = 5 * primitive;
  const position = p[at5], normal = p[at5 + 1], texCoord = p[at5 + 2], indices = p[at5 + 3];
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(accessorArray(doc, position), 3));
  if (normal >= 0) geometry.setAttribute('normal', new BufferAttribute(accessorArray(doc, normal), 3));
  if (texCoord >= 0) geometry.setAttribute('uv', new BufferAttribute(accessorArray(doc, texCoord), 2));
  if (indices >= 0) geometry.setIndex(new BufferAttribute(accessorArray(doc, indices), 1));
  const b = doc.bounds, k = 6 * position;
  if (!Number.isNaN(b[k])) {
    geometry.boundingBox = new Box3(new Vector3(b[k], b[k + 1], b[k + 2]), new Vector3(b[k + 3], b[k + 4], b[k + 5]));
    geometry.boundingSphere = geometry.boundingBox.getBoundingSphere(new Sphere());
  }
  return geometry;
}

function makeCamera(json) {
  const p = json.perspective || {};
  const camera = new PerspectiveCamera((p.yfov ?? 0.8) * 180 / Math.PI, p.aspectRatio || 4 / 3, p.znear ?? 0.1,
                                       p.zfar || 2e6);  // no zfar: infinite in glTF
  camera.name = json.name || '';
  return camera;
}

function makeLight(json) {
  const colour = json.color || [1, 1, 1];
  let light;
  if (json.type === 'spot') {
    const spot = json.spot || {};
    const outer = spot.outerConeAngle ?? Math.PI / 4, inner = spot.innerConeAngle ?? 0;
    light = new SpotLight(0xffffff, json.intensity ?? 1, json.range || 0, outer, outer > 0 ? 1 - inner / outer : 0, 2);
    light.target.position.set(0, 0, -1);  // glTF's lights shine down their -Z
    light.add(light.target);
  } else {
    light = new PointLight(0xffffff, json.intensity ?? 1, json.range || 0, 2);
  }
  light.color.setRGB(colour[0], colour[1], colour[2]);
  light.name = json.name || '';
  return light;
}

// A node's object: its one part itself (a mesh of one primitive, a camera,
// a light), else a group holding its parts; its name and transform.
function makeNode(doc, index, made) {
  const links = doc.nodeLinks, at = 5 * index, mesh = links[at], camera = links[at + 1], light = links[at + 2];
  const parts = [];
  if (mesh >= 0) {
    const first = doc.meshes[2 * mesh], count = doc.meshes[2 * mesh + 1], p = doc.primitives;
    for (let i = first; i < first + count; ++i) {
      const object = new Mesh(makeGeometry(doc, i), made.material(p[5 * i + 4], p[5 * i + 1] < 0));
      object.name = doc.meshNames[mesh];
      parts.push(object);
    }
  }
  if (camera >= 0) {
    const object = makeCamera(doc.json.cameras[camera]);
    made.cameras.push(object);
    parts.push(object);
  }
  if (light >= 0) parts.push(makeLight(doc.json.extensions.KHR_lights_punctual.lights[light]));
  let object;
  if (parts.length === 1) object = parts[0];
  else object = new Group(), parts.forEach((p) => object.add(p));
  object.name = doc.nodeNames[index];
  const t = doc.nodeTransforms, k = 10 * index;
  object.position.set(t[k], t[k + 1], t[k + 2]);
  object.quaternion.set(t[k + 3], t[k + 4], t[k + 5], t[k + 6]);
  object.scale.set(t[k + 7], t[k + 8], t[k + 9]);
  return object;
}

const TRACKS = { translation: ['position', VectorKeyframeTrack], rotation: ['quaternion', QuaternionKeyframeTrack],
                 scale: ['scale', VectorKeyframeTrack] };

// The animations as clips; channels of KHR_animation_pointer (a camera's
// field of view, a light's colour) are left out, as three's glTF reader does.
function makeClips(doc, nodes) {
  return (doc.json.animations || []).map((animation) => {
    const tracks = [];
    for (const channel of animation.channels) {
      const target = channel.target || {};
      const object = nodes[target.node];
      if (!object || !TRACKS[target.path]) continue;
      const sampler = animation.samplers[channel.sampler];
      const [property, Track] = TRACKS[target.path];
      const times = accessorArray(doc, sampler.input), values = accessorArray(doc, sampler.output);
      const cubic = sampler.interpolation === 'CUBICSPLINE';
      const track = new Track(`${object.uuid}.${property}`, times, values,
                              sampler.interpolation === 'STEP' ? InterpolateDiscrete : InterpolateLinear);
      if (cubic) {  // three sees one value per key, the interpolant reads the tangents beside it
        const width = values.length / times.length / 3, normalise = target.path === 'rotation';
        track.getValueSize = () => width;
        track.createInterpolant = function cubicSpline(result) {
          return new CubicSplineInterpolant(this.times, this.values, width, result, normalise);
        };
      }
      tracks.push(track);
    }
    return new AnimationClip(animation.name || '', -1, tracks);
  });
}

// The three.js scene of the document: { scene (a Group holding the root
// nodes), animations (AnimationClips), cameras }.
export async function buildScene(doc) {
  const textures = await makeTextures(doc);
  const made = { material: materialStore(doc, textures), cameras: [] };
  const nodes = doc.nodeNames.map((name, i) => makeNode(doc, i, made));
  nodes.forEach((object, i) => {
    const first = doc.nodeLinks[5 * i + 3], count = doc.nodeLinks[5 * i + 4];
    for (let k = first; k < first + count; ++k) object.add(nodes[doc.children[k]]);
  });
  const scene = new Group();
  const sceneJson = (doc.json.scenes || [])[doc.json.scene || 0] || { nodes: [] };
  scene.name = sceneJson.name || '';
  for (const root of sceneJson.nodes || []) scene.add(nodes[root]);
  return { scene, animations: makeClips(doc, nodes), cameras: made.cameras };
}
