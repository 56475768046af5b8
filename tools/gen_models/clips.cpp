// The character's clips. Cyclic locomotion is generated from gait parameters: each foot
// follows a path on the ground (planted while in stance, so it moves back exactly as fast as
// the body travels) and the legs reach it by two-bone IK; arms swing against the legs.
// Everything else is authored as pose tables: keys of bone angles over time.
#include <cmath>

#include "character.h"

namespace gen {

namespace {

// Builds animation clips in memory and appends them to a ModelDesc. Poses are written as Euler
// angles per bone name, turned into quaternions, gathered key by key in a ClipBuilder, and written
// out as one rotation channel per rig bone plus a translation channel for the hips. Two paths lead
// there: gait() samples a procedural cycle and solves the legs with legIK(), while keyed() lays
// hand-written keys over a base pose. addCharacterClips() drives both. The model must already hold
// the rig's nodes, because channels are bound by looking up bone names.
constexpr float kPi = 3.14159265358979f;
// Sampling rate of the generated gaits only; keyed clips carry their own key times.
constexpr float kFps = 30.0f;

// Bone angles in degrees: pitch about X (a bone pointing down swings back for positive
// values, one pointing up leans forward), yaw about Y, roll about Z (positive moves a hanging
// arm toward +X, the body's right).
using Euler = glm::vec3;
using Angles = std::map<std::string, Euler>;

// A bone missing from angles gets the identity rotation, which is its bind pose, not the angle it
// had in an earlier key.
struct Pose {
  Angles angles;
  glm::vec3 hips{0.0f};  // offset of the hips from their bind position
};

// Applied to a vector, the product rolls first, then pitches, then yaws. The order matters for the
// pose tables: an arm at {-86, 0, -14} is first rolled sideways while hanging and then raised, so
// swapping the factors would change every pose with more than one non-zero angle.
glm::quat rot(Euler e) {
  const glm::vec3 r = glm::radians(e);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// The shortest rotation taking unit vector a onto unit vector b.
glm::quat fromTo(glm::vec3 a, glm::vec3 b) {
  // For unit vectors d is the cosine of the angle between them. Both inputs must be normalised, or
  // the thresholds below and the result are wrong.
  const float d = glm::dot(a, b);
  if (d > 0.99999f) return glm::quat(1, 0, 0, 0);
  // For opposite vectors the cross product vanishes and gives no axis, so a half turn about X is
  // used. That is right only when a is perpendicular to X, as it is for the (0, -1, 0) that
  // legIK() passes.
  if (d < -0.99999f) return glm::angleAxis(kPi, glm::vec3(1, 0, 0));
  // The quaternion (1 + cos, sin * axis) points along the half-angle quaternion, so normalising it
  // gives the rotation without any trigonometry.
  return glm::normalize(glm::quat(1 + d, glm::cross(a, b)));
}

// An entry in over replaces the whole angle triple of that bone; nothing is added. Over kStand,
// {"LeftUpperArm", {30, 0, 0}} would also drop the -6 roll, which is why the keys restate the roll
// they want to keep. base is taken by value, so the shared tables stay unchanged.
Angles merge(Angles base, const Angles& over) {
  for (const auto& [k, v] : over) base[k] = v;
  return base;
}

// ---------------------------------------------------------------------------------------------
// Poses the clips start from

const Angles kStand = {
    {"LeftUpperArm", {0, 0, -6}},
    {"RightUpperArm", {0, 0, 6}},
    {"LeftLowerArm", {-10, 0, 0}},
    {"RightLowerArm", {-10, 0, 0}},
};
// Both elbows folded by more than 110 degrees with the chest turned; the base of Punch and Kick,
// so their unlisted bones fall back to this guard.
const Angles kGuard = {
    {"LeftUpperArm", {-35, 0, 12}},  {"RightUpperArm", {-30, 0, -8}}, {"LeftLowerArm", {-115, 0, 0}},
    {"RightLowerArm", {-120, 0, 0}}, {"Chest", {8, -10, 0}},
};
// Arms holding each kind of weapon ready to fire.
const Angles kAimRifle = {
    {"Spine", {4, 15, 0}},    {"Chest", {0, 15, 0}},           {"Neck", {0, -15, 0}},
    {"Head", {-4, -12, 0}},   {"RightUpperArm", {-40, 0, 28}}, {"RightLowerArm", {-95, 0, 0}},
    {"RightHand", {0, 0, 0}}, {"LeftUpperArm", {-78, 0, 28}},  {"LeftLowerArm", {-38, 0, 0}},
    {"LeftHand", {0, 0, 0}},
};
// There is no Spine or Chest entry here: gait() then keeps its own torso motion, and the recoil
// code starts the chest from zero. The address of this table also identifies the pistol when the
// reload clips are built.
const Angles kAimPistol = {
    {"RightUpperArm", {-86, 0, -14}}, {"RightLowerArm", {-6, 0, 0}}, {"LeftUpperArm", {-80, 0, 22}},
    {"LeftLowerArm", {-22, 0, 0}},    {"Head", {-3, 0, 0}},
};
// Must list both upper arms, as each aim table does, because the firing and reload code reads them
// with at(), which throws on a missing name.
const Angles kAimLauncher = {
    {"Spine", {2, 10, 0}},           {"Chest", {0, 10, 0}},           {"Head", {0, -12, 8}},
    {"RightUpperArm", {-20, 0, 35}}, {"RightLowerArm", {-130, 0, 0}}, {"LeftUpperArm", {-68, 0, 30}},
    {"LeftLowerArm", {-60, 0, 0}},
};

// ---------------------------------------------------------------------------------------------
// Building channels

struct ClipBuilder {
  // Held by reference, so the model must outlive the builder; finish() appends the clip to it.
  ModelDesc& model;
  ClipDesc clip;
  // Shared by all channels of the clip. Every key() call adds one time, one rotation per rig bone
  // and one hips position, so index i means the same key in each list.
  std::vector<float> times;
  std::map<std::string, std::vector<glm::quat>> rotations;
  std::vector<glm::vec3> hips;

  // Times are stored in call order and never sorted, so callers must pass them rising. A name in q
  // that is not in the rig is ignored.
  void key(float t, const std::map<std::string, glm::quat>& q, glm::vec3 hipsOffset) {
    times.push_back(t);
    for (const BoneDef& b : kRig) {
      auto it = q.find(b.name);
      // Bones without an entry still get a key, the identity, so that their list stays as long as
      // times.
      rotations[b.name].push_back(it == q.end() ? glm::quat(1, 0, 0, 0) : it->second);
    }
    // The channel stores the hips' full position, not a difference, so the bind offset is added
    // here. This relies on the first bone of the rig being the hips.
    hips.push_back(kRig[0].offset + hipsOffset);
  }
  // Converts the angles to quaternions and hands over to the other overload, so both clip paths
  // store their keys the same way.
  void key(float t, const Pose& p) {
    std::map<std::string, glm::quat> q;
    for (const auto& [bone, e] : p.angles) q[bone] = rot(e);
    key(t, q, p.hips);
  }
  // Call once, after the last key: the clip is moved into the model at the end and the builder is
  // left without it.
  void finish() {
    for (const BoneDef& b : kRig) {
      ChannelDesc ch;
      ch.node = model.find(b.name);
      ch.times = times;
      ch.rotations = rotations[b.name];
      // Keep neighbouring keys on the same side so linear blending takes the short way.
      for (std::size_t i = 1; i < ch.rotations.size(); ++i)
        if (glm::dot(ch.rotations[i], ch.rotations[i - 1]) < 0) ch.rotations[i] = -ch.rotations[i];
      // The negation above changes no pose, since q and -q are the same rotation; it only changes
      // which way a blend between two keys travels.
      clip.channels.push_back(std::move(ch));
    }
    // The hips get a second channel for position, next to their rotation channel from the loop. No
    // other bone is moved, so limb lengths stay fixed.
    ChannelDesc h;
    h.node = model.find("Hips");
    h.translation = true;
    h.times = times;
    h.positions = hips;
    clip.channels.push_back(std::move(h));
    model.clips.push_back(std::move(clip));
  }
};

// A clip of poses at times (seconds); each key lists only what differs from base.
struct Key {
  float t;
  // Laid over the base pose, not over the previous key: a bone bent in one key and left out of the
  // next returns to base.
  Angles angles;
  // Also not carried over: a key that leaves this out puts the hips back at bind height.
  glm::vec3 hips{0.0f};
};

// Resolves each key against base on its own, so keys can be reordered or removed without affecting
// the angles of the others. An empty key {} is exactly the base pose, which is how many clips
// begin and end.
void keyed(ModelDesc& m, const std::string& name, const Angles& base, const std::vector<Key>& keys) {
  ClipBuilder b{m, {name, {}}, {}, {}, {}};
  for (const Key& k : keys) b.key(k.t, Pose{merge(base, k.angles), k.hips});
  b.finish();
}

// ---------------------------------------------------------------------------------------------
// Gaits

struct Gait {
  float heading;                  // degrees of the travel direction from forward toward the right
  float speed;                    // metres per second the body travels
  float cycle;                    // seconds of two steps
  // Must lie strictly between 0 and 1, as gait() divides by it and by its complement. Above 0.5
  // the stances overlap: the walk's 0.62 has both feet down for 2 * 0.62 - 1 = 0.24 of the cycle.
  // The run's 0.36 leaves 1 - 2 * 0.36 = 0.28 with neither in stance.
  float stance;                   // share of the cycle a foot is on the ground
  float lift;                     // swing height of the ankle
  float hipsHeight;               // hips above the ground
  // An amplitude to each side of hipsHeight: the walk's hips move between 0.917 and 0.953.
  float bob;                      // hips up and down twice a cycle
  float lean;                     // spine pitch, degrees
  float swing;                    // arm swing, degrees
  float elbow;                    // elbow bend, degrees
  float twist;                    // hips yaw, degrees
  // Not owned and read only during the gait() call, so a local table will do. It must give the arm
  // angles itself, since gait() writes no arm swing when this is set.
  const Angles* upper = nullptr;  // fixed upper body (aiming) instead of swinging arms
};

// Used as the base height in swing as well; lift and heel rise are added to it.
constexpr float kAnkle = 0.10f;  // ankle height when the foot is flat
// The solver outputs only angles, so these lengths have to agree with the leg bones of the rig for
// the ankle to land on its target.
constexpr float kThigh = 0.43f, kShin = 0.42f;

// Thigh and shin rotations (local) that put the ankle at target, knee bending toward +Z.
void legIK(const glm::quat& hipsRot, glm::vec3 hip, glm::vec3 target, glm::quat& thigh, glm::quat& shin,
           glm::quat& worldShin) {
  glm::vec3 d = target - hip;
  float len = glm::length(d);
  // Kept a hair short of the full 0.85 m so the knee never straightens completely and its bending
  // direction stays defined.
  const float reach = kThigh + kShin - 1e-4f;
  // A target out of reach is pulled in along the same line, so the leg points at it without
  // stretching. d is shortened with len because the shin is aimed at hip + d below.
  if (len > reach) d *= reach / len, len = reach;
  const glm::vec3 dn = d / len;
  // Law of cosines: a is how far along the hip-ankle line the knee sits, and h is how far it
  // stands off that line. With len = 0.8, a = (0.1849 - 0.1764 + 0.64) / 1.6 = 0.405 and h =
  // sqrt(0.1849 - 0.1643) = 0.144.
  const float a = (kThigh * kThigh - kShin * kShin + len * len) / (2 * len);
  // The max() guards against a tiny negative value from rounding when the leg is almost straight,
  // which would make the root NaN.
  const float h = std::sqrt(std::max(0.0f, kThigh * kThigh - a * a));
  // The part of forward that is perpendicular to the leg line; adding it to the knee keeps both
  // bone lengths exact while bending the knee to the front.
  glm::vec3 pole = glm::vec3(0, 0, 1) - dn * glm::dot(dn, glm::vec3(0, 0, 1));
  // A leg pointing straight along Z leaves nothing to normalise, so plain forward stands in.
  pole = glm::length(pole) > 1e-4f ? glm::normalize(pole) : glm::vec3(0, 0, 1);
  const glm::vec3 knee = hip + dn * a + pole * h;
  // The bind-pose thigh points down -Y. The wanted direction is first brought into the hips'
  // frame, because the stored rotation is relative to the parent.
  thigh = fromTo(glm::vec3(0, -1, 0), glm::inverse(hipsRot) * glm::normalize(knee - hip));
  const glm::quat worldThigh = hipsRot * thigh;
  // Aims at hip + d and not at target, which may lie beyond reach.
  shin = fromTo(glm::vec3(0, -1, 0), glm::inverse(worldThigh) * glm::normalize(hip + d - knee));
  // Handed back so that the caller can cancel it when it levels the foot.
  worldShin = worldThigh * shin;
}

// Samples one cycle at even steps. For each key it poses the torso, runs each ankle along its
// ground path, solves the legs and adds the arms. The hips never travel horizontally, so the clip
// plays in place and the feet slide back beneath the body.
void gait(ModelDesc& m, const std::string& name, const Gait& g) {
  ClipBuilder b{m, {name, {}}, {}, {}, {}};
  const float heading = glm::radians(g.heading);
  const glm::vec3 dir(std::sin(heading), 0, std::cos(heading));
  // The distance the body travels while a foot is down: the foot moves back by as much.
  const float stride = g.speed * g.cycle * g.stance;
  // 1 when moving forward or back, 0 when moving sideways, about 0.71 on the diagonals. It fades
  // the hip twist and arm swing, which belong to a forward step.
  const float forwardShare = std::abs(std::cos(heading));
  // The run gives round(0.68 * 30) = 20 steps and therefore 21 keys. The steps are stretched to
  // fill the cycle exactly, here 0.034 s each.
  const int frames = std::max(2, static_cast<int>(std::round(g.cycle * kFps)));
  // Runs one past the last step: that key has the time g.cycle but, through f % frames, the phase
  // 0, so it repeats the first pose exactly and the clip loops without a seam.
  for (int f = 0; f <= frames; ++f) {
    const float phase = static_cast<float>(f % frames) / static_cast<float>(frames);
    const float t = g.cycle * static_cast<float>(f) / static_cast<float>(frames);
    // 1 when the left foot begins its stance at the front, -1 half a cycle later when the right
    // one does. Twist and arm swing both follow it, which keeps them in step with the legs.
    const float c = std::cos(2 * kPi * phase);
    std::map<std::string, glm::quat> q;
    // Positive yaw brings the left hip forward, matching the left foot being foremost when c is 1.
    const Euler hipsE(0, g.twist * c * forwardShare, 0);
    const glm::quat hipsRot = rot(hipsE);
    q["Hips"] = hipsRot;
    // The bind height is subtracted because ClipBuilder::key() adds it again, leaving the hips at
    // hipsHeight plus bob. The doubled frequency gives one rise per step, peaking at phases 0 and
    // 0.5.
    const glm::vec3 hipsOffset(0, g.hipsHeight - kRig[0].offset.y + g.bob * std::cos(4 * kPi * phase), 0);
    // Spine and chest share the lean equally and yaw against the hips, so the shoulders turn
    // opposite to the pelvis; neck and head then take back part of the lean to keep the face up.
    q["Spine"] = rot({g.lean * 0.5f, -g.twist * 0.5f * c * forwardShare, 0});
    q["Chest"] = rot({g.lean * 0.5f, -g.twist * 0.9f * c * forwardShare, 0});
    q["Neck"] = rot({-g.lean * 0.4f, g.twist * 0.7f * c * forwardShare, 0});
    q["Head"] = rot({-g.lean * 0.3f, 0, 0});
    const glm::vec3 hipsPos = kRig[0].offset + hipsOffset;
    for (int side = 0; side < 2; ++side) {
      const std::string s = side == 0 ? "Left" : "Right";
      const float sign = side == 0 ? -1.0f : 1.0f;
      // The right foot runs half a cycle after the left on the same path; fmod wraps it back into
      // 0 to 1.
      const float u = std::fmod(phase + (side == 0 ? 0.0f : 0.5f), 1.0f);
      float along, y = kAnkle, footPitch = 0, toePitch = 0;
      if (u < g.stance) {
        const float k = u / g.stance;
        // Linear in time so that the foot speed is constant, as planting needs. For the forward
        // walk stride is 1.25 * 1.05 * 0.62 = 0.81 m, so the ankle goes from 0.41 m ahead to 0.41
        // m behind.
        along = stride * (0.5f - k);
        if (k > 0.75f) {  // the heel comes up before the push-off
          const float e = (k - 0.75f) / 0.25f;
          // Positive pitch turns the front of the foot down, which lifts the heel. The toes get
          // the opposite angle and so stay level on the ground, while the ankle rises with the
          // heel.
          footPitch = 22 * e;
          toePitch = -22 * e;
          y += 0.045f * e;
        }
      } else {
        const float k = (u - g.stance) / (1 - g.stance);
        // Smoothstep: the foot leaves and arrives with no speed along the path, fastest in
        // mid-swing. It starts at -stride / 2, where the stance ended, and ends at +stride / 2,
        // where the next one starts.
        const float smooth = k * k * (3 - 2 * k);
        along = stride * (smooth - 0.5f);
        y += g.lift * std::sin(kPi * k);
        // From 22 degrees heel-up through level at mid-swing to 12 degrees toes-up for landing.
        footPitch = k < 0.5f ? 22 * (1 - 2 * k) : -12 * (2 * k - 1);
      }
      // The joint's offset is turned with the hips, so the twist moves each hip joint before the
      // leg is solved.
      const glm::vec3 hip = hipsPos + hipsRot * glm::vec3(sign * 0.10f, -0.05f, 0);
      glm::vec3 ankle = glm::vec3(sign * 0.11f, y, 0) + dir * along;
      // Matters mainly for sideways gaits: in Walk_R the left ankle would start its stance at
      // -0.11 + 0.41 = 0.30 and is held at -0.06 instead.
      ankle.x = sign < 0 ? std::min(ankle.x, -0.06f) : std::max(ankle.x, 0.06f);  // feet do not cross
      glm::quat thigh, shin, worldShin;
      legIK(hipsRot, hip, ankle, thigh, shin, worldShin);
      q[s + "UpperLeg"] = thigh;
      q[s + "LowerLeg"] = shin;
      // Cancels everything above the foot, hip twist included, so footPitch is measured against
      // the ground and the foot keeps pointing forward whatever the leg does.
      q[s + "Foot"] = glm::inverse(worldShin) * rot({footPitch, 0, 0});
      q[s + "Toes"] = rot({toePitch, 0, 0});
      if (!g.upper) {
        // The arm swings against the leg of its side: back while that leg is forward.
        const float swing = g.swing * c * (side == 0 ? 1.0f : -1.0f) * (0.3f + 0.7f * forwardShare);
        // The 0.3 in the swing factor keeps some arm motion when moving sideways: the run's 45
        // degrees become 13.5.
        q[s + "UpperArm"] = rot({swing, 0, sign * 7});
        // The elbow folds further only while the arm is in front, where swing is negative: at the
        // run's full forward swing it is -80 - 27 = -107 degrees.
        q[s + "LowerArm"] = rot({-g.elbow + std::min(0.0f, swing) * 0.6f, 0, 0});
      }
    }
    // Runs after the limbs, so an entry here overrides what the gait computed; a leg bone in the
    // table would discard the solved leg.
    if (g.upper) {
      for (const auto& [bone, e] : *g.upper) {
        if (bone != "Spine" && bone != "Chest") q[bone] = rot(e);
        else q[bone] = rot(e) * q[bone];
      }
    }
    b.key(t, q, hipsOffset);
  }
  b.finish();
}

struct Direction {
  // Appended to the gait name, as in Walk_FR; controllers must use the same spelling.
  const char* suffix;
  float heading;
};
// Only the direction of the foot path changes; the body faces +Z in all eight.
const Direction kDirections[8] = {{"F", 0},   {"FR", 45},   {"R", 90},  {"BR", 135},
                                  {"B", 180}, {"BL", -135}, {"L", -90}, {"FL", -45}};

// heading, speed, cycle, stance, lift, hips, bob, lean, swing, elbow, twist
const Gait kWalk{0, 1.25f, 1.05f, 0.62f, 0.09f, 0.935f, 0.018f, 3, 22, 18, 6};
// The heading of 0 in these presets is overwritten for each direction, except in kEnemyWalk, which
// is used as it stands.
const Gait kRun{0, 3.6f, 0.68f, 0.36f, 0.20f, 0.905f, 0.030f, 12, 45, 80, 9};
// The hips at 0.66 are far below the leg's length, so the solver alone produces the deep knee
// bend.
const Gait kCrouchWalk{0, 0.8f, 1.2f, 0.66f, 0.08f, 0.66f, 0.012f, 40, 10, 40, 4};
// Swing and elbow are 0 because they are not read when an upper table is given.
const Gait kAimWalk{0, 1.0f, 1.1f, 0.64f, 0.07f, 0.92f, 0.010f, 4, 0, 0, 2, &kAimRifle};
const Gait kEnemyWalk{0, 1.1f, 1.1f, 0.62f, 0.09f, 0.935f, 0.020f, 6, 18, 25, 7};

}  // namespace

// Appends 59 clips, 33 of them gaits in motion. Call it once, after the rig's nodes exist; a
// second call would append each clip again under the same name.
void addCharacterClips(ModelDesc& m) {
  // ---- locomotion in eight directions
  for (const Direction& d : kDirections) {
    // Work on a copy, since the presets are shared by all directions and the idles below.
    Gait g = kWalk;
    g.heading = d.heading;
    gait(m, std::string("Walk_") + d.suffix, g);
    g = kRun;
    g.heading = d.heading;
    gait(m, std::string("Run_") + d.suffix, g);
    g = kCrouchWalk;
    g.heading = d.heading;
    gait(m, std::string("CrouchWalk_") + d.suffix, g);
    g = kAimWalk;
    g.heading = d.heading;
    gait(m, std::string("AimWalk_") + d.suffix, g);
  }
  gait(m, "EnemyWalk", kEnemyWalk);

  // ---- idles: slow breathing, weight shifting
  keyed(m, "Idle", kStand,
        {{0.0f, {}},
         {1.5f,
          {{"Chest", {-2.5f, 0, 0}}, {"LeftUpperArm", {2, 0, -8}}, {"RightUpperArm", {2, 0, 8}}, {"Head", {2, 4, 0}}},
          {0, 0.008f, 0}},
         {3.0f, {}}});
  const Angles crouch = merge(kStand, {{"Spine", {18, 0, 0}},
                                       {"Chest", {10, 0, 0}},
                                       {"Head", {-20, 0, 0}},
                                       {"LeftUpperArm", {-25, 0, -8}},
                                       {"RightUpperArm", {-25, 0, 8}},
                                       {"LeftLowerArm", {-60, 0, 0}},
                                       {"RightLowerArm", {-60, 0, 0}}});
  {
    Gait still = kCrouchWalk;  // standing still on bent legs: the crouch gait at zero speed
    // With no speed the stride is 0, so neither foot moves along the ground in any key.
    still.speed = 0;
    still.lift = 0;
    still.swing = 0;
    // The gait's lean of 40 is still set and adds to this table: the spine ends up at 18 + 20 = 38
    // degrees and the chest at 10 + 20 = 30. The head's -20 simply replaces the gait's value.
    still.upper = &crouch;
    still.twist = 0;
    // The bob has two rises per cycle, so a 2 s cycle gives one slow rise each second.
    still.cycle = 2.0f;
    still.bob = 0.006f;
    gait(m, "CrouchIdle", still);
    // Already carries kAimRifle from the preset, so AimIdle is the rifle pose.
    Gait aim = kAimWalk;
    aim.speed = 0;
    aim.lift = 0;
    aim.cycle = 2.0f;
    aim.bob = 0.004f;
    gait(m, "AimIdle", aim);
    Angles pistol = kAimPistol;
    // Everything else stays as set for AimIdle; only the arms and head change.
    aim.upper = &pistol;
    gait(m, "AimIdle_Pistol", aim);
  }

  // ---- jumping and falling: a crouch to load, the push, knees tucked, legs out to land
  keyed(m, "Jump", kStand,
        {{0.00f, {}},
         {0.12f,
          {{"LeftUpperLeg", {-45, 0, 0}},
           {"RightUpperLeg", {-45, 0, 0}},
           {"LeftLowerLeg", {80, 0, 0}},
           {"RightLowerLeg", {80, 0, 0}},
           {"LeftFoot", {-35, 0, 0}},
           {"RightFoot", {-35, 0, 0}},
           {"Spine", {20, 0, 0}},
           {"LeftUpperArm", {30, 0, -10}},
           {"RightUpperArm", {30, 0, 10}}},
          {0, -0.22f, 0}},
         {0.24f,
          {{"LeftUpperArm", {-150, 0, -15}},
           {"RightUpperArm", {-150, 0, 15}},
           {"LeftFoot", {35, 0, 0}},
           {"RightFoot", {35, 0, 0}},
           {"Spine", {-5, 0, 0}}}},
         {0.45f,
          {{"LeftUpperLeg", {-70, 0, 0}},
           {"RightUpperLeg", {-30, 0, 0}},
           {"LeftLowerLeg", {95, 0, 0}},
           {"RightLowerLeg", {60, 0, 0}},
           {"LeftUpperArm", {-120, 0, -30}},
           {"RightUpperArm", {-110, 0, 30}},
           {"LeftLowerArm", {-40, 0, 0}},
           {"RightLowerArm", {-40, 0, 0}},
           {"Spine", {8, 0, 0}}}},
         {0.75f,
          {{"LeftUpperLeg", {-35, 0, 0}},
           {"RightUpperLeg", {-20, 0, 0}},
           {"LeftLowerLeg", {40, 0, 0}},
           {"RightLowerLeg", {30, 0, 0}},
           {"LeftUpperArm", {-60, 0, -35}},
           {"RightUpperArm", {-60, 0, 35}}}},
         {0.90f, {{"LeftUpperArm", {-40, 0, -30}}, {"RightUpperArm", {-40, 0, 30}}}}});
  // The first and last keys are identical, so the clip can loop for as long as the fall lasts;
  // change them together.
  keyed(m, "Fall", kStand,
        {{0.0f,
          {{"LeftUpperArm", {-100, 0, -60}},
           {"RightUpperArm", {-90, 0, 60}},
           {"LeftLowerArm", {-30, 0, 0}},
           {"RightLowerArm", {-40, 0, 0}},
           {"LeftUpperLeg", {-30, 0, 0}},
           {"LeftLowerLeg", {50, 0, 0}},
           {"RightUpperLeg", {-10, 0, 0}},
           {"RightLowerLeg", {30, 0, 0}},
           {"Spine", {-6, 0, 0}}}},
         {0.4f,
          {{"LeftUpperArm", {-80, 0, -70}},
           {"RightUpperArm", {-110, 0, 55}},
           {"LeftLowerArm", {-40, 0, 0}},
           {"RightLowerArm", {-25, 0, 0}},
           {"LeftUpperLeg", {-12, 0, 0}},
           {"LeftLowerLeg", {30, 0, 0}},
           {"RightUpperLeg", {-32, 0, 0}},
           {"RightLowerLeg", {55, 0, 0}},
           {"Spine", {-3, 0, 0}}}},
         {0.8f,
          {{"LeftUpperArm", {-100, 0, -60}},
           {"RightUpperArm", {-90, 0, 60}},
           {"LeftLowerArm", {-30, 0, 0}},
           {"RightLowerArm", {-40, 0, 0}},
           {"LeftUpperLeg", {-30, 0, 0}},
           {"LeftLowerLeg", {50, 0, 0}},
           {"RightUpperLeg", {-10, 0, 0}},
           {"RightLowerLeg", {30, 0, 0}},
           {"Spine", {-6, 0, 0}}}}});

  // ---- the ledge climb: reach up, hang, pull with the knees up, step over and stand
  keyed(m, "Climb", kStand,
        {{0.0f, {}},
         {0.3f,
          {{"LeftUpperArm", {-170, 0, -10}},
           {"RightUpperArm", {-170, 0, 10}},
           {"LeftLowerArm", {-10, 0, 0}},
           {"RightLowerArm", {-10, 0, 0}},
           {"Head", {-20, 0, 0}}}},
         {0.7f,
          {{"LeftUpperArm", {-150, 0, -15}},
           {"RightUpperArm", {-150, 0, 15}},
           {"LeftLowerArm", {-60, 0, 0}},
           {"RightLowerArm", {-60, 0, 0}},
           {"LeftUpperLeg", {-60, 0, 0}},
           {"LeftLowerLeg", {90, 0, 0}},
           {"RightUpperLeg", {-20, 0, 0}},
           {"RightLowerLeg", {50, 0, 0}},
           {"Spine", {15, 0, 0}}}},
         {1.05f,
          {{"LeftUpperArm", {-60, 0, -15}},
           {"RightUpperArm", {-60, 0, 15}},
           {"LeftLowerArm", {-30, 0, 0}},
           {"RightLowerArm", {-30, 0, 0}},
           {"LeftUpperLeg", {-100, 0, 0}},
           {"LeftLowerLeg", {120, 0, 0}},
           {"RightUpperLeg", {-70, 0, 0}},
           {"RightLowerLeg", {100, 0, 0}},
           {"Spine", {35, 0, 0}},
           {"Chest", {15, 0, 0}}},
          {0, -0.25f, 0}},
         {1.4f,
          {{"LeftUpperLeg", {-50, 0, 0}},
           {"LeftLowerLeg", {60, 0, 0}},
           {"RightUpperLeg", {-5, 0, 0}},
           {"RightLowerLeg", {10, 0, 0}},
           {"Spine", {15, 0, 0}},
           {"LeftUpperArm", {-20, 0, -10}},
           {"RightUpperArm", {-20, 0, 10}}},
          {0, -0.1f, 0}},
         {1.7f, {}}});

  // ---- getting up: lying face down (hips pitched forward) or face up, then to the knees
  keyed(m, "GetUpFront", kStand,
        {{0.0f,
          {{"Hips", {90, 0, 0}},
           {"LeftUpperArm", {-150, 0, -20}},
           {"RightUpperArm", {-150, 0, 20}},
           {"LeftLowerArm", {-40, 0, 0}},
           {"RightLowerArm", {-40, 0, 0}},
           {"Head", {-30, 0, 0}}},
          {0, -0.86f, -0.1f}},
         {0.5f,
          {{"Hips", {80, 0, 0}},
           {"LeftUpperArm", {-95, 0, -10}},
           {"RightUpperArm", {-95, 0, 10}},
           {"LeftLowerArm", {-70, 0, 0}},
           {"RightLowerArm", {-70, 0, 0}},
           {"Head", {-35, 0, 0}}},
          {0, -0.8f, -0.1f}},
         {0.9f,
          {{"Hips", {60, 0, 0}},
           {"LeftUpperArm", {-90, 0, -10}},
           {"RightUpperArm", {-90, 0, 10}},
           {"LeftLowerArm", {0, 0, 0}},
           {"RightLowerArm", {0, 0, 0}},
           {"Head", {-40, 0, 0}},
           {"LeftUpperLeg", {-20, 0, 0}},
           {"RightUpperLeg", {-20, 0, 0}},
           {"LeftLowerLeg", {60, 0, 0}},
           {"RightLowerLeg", {60, 0, 0}}},
          {0, -0.62f, -0.05f}},
         {1.4f,
          {{"Hips", {15, 0, 0}},
           {"Spine", {20, 0, 0}},
           {"LeftUpperLeg", {-110, 0, 0}},
           {"LeftLowerLeg", {125, 0, 0}},
           {"LeftFoot", {-15, 0, 0}},
           {"RightUpperLeg", {-15, 0, 0}},
           {"RightLowerLeg", {110, 0, 0}},
           {"RightFoot", {45, 0, 0}},
           {"LeftUpperArm", {-40, 0, -10}},
           {"RightUpperArm", {-40, 0, 10}}},
          {0, -0.45f, 0}},
         {1.9f,
          {{"Spine", {20, 0, 0}},
           {"LeftUpperLeg", {-60, 0, 0}},
           {"LeftLowerLeg", {80, 0, 0}},
           {"LeftFoot", {-20, 0, 0}},
           {"RightUpperLeg", {-30, 0, 0}},
           {"RightLowerLeg", {70, 0, 0}},
           {"RightFoot", {-30, 0, 0}}},
          {0, -0.22f, 0}},
         {2.3f, {}}});
  // The hips' pitch of -90 lays the body on its back and the -0.88 drop brings it to the ground.
  // Pitches and drops must agree: at 2.0 s the thigh leans 55 degrees and the shin 80 - 55 = 25,
  // which shortens the leg by 0.43 * (1 - cos 55) + 0.42 * (1 - cos 25) = 0.22 m, the same as the
  // drop. The foot's -25 then makes it level.
  keyed(
      m, "GetUpBack", kStand,
      {{0.0f, {{"Hips", {-90, 0, 0}}, {"LeftUpperArm", {0, 0, -40}}, {"RightUpperArm", {0, 0, 40}}}, {0, -0.88f, 0.1f}},
       {0.5f,
        {{"Hips", {-80, 0, 0}},
         {"Spine", {40, 0, 0}},
         {"Chest", {30, 0, 0}},
         {"LeftUpperArm", {30, 0, -20}},
         {"RightUpperArm", {30, 0, 20}},
         {"LeftLowerArm", {-20, 0, 0}},
         {"RightLowerArm", {-20, 0, 0}}},
        {0, -0.85f, 0.1f}},
       {1.0f,
        {{"Hips", {-40, 0, 0}},
         {"Spine", {45, 0, 0}},
         {"Chest", {25, 0, 0}},
         {"LeftUpperLeg", {-80, 0, 0}},
         {"LeftLowerLeg", {140, 0, 0}},
         {"RightUpperLeg", {-70, 0, 0}},
         {"RightLowerLeg", {130, 0, 0}},
         {"LeftUpperArm", {20, 0, -20}},
         {"RightUpperArm", {20, 0, 20}}},
        {0, -0.68f, 0.05f}},
       {1.5f,
        {{"Hips", {10, 0, 0}},
         {"Spine", {30, 0, 0}},
         {"LeftUpperLeg", {-120, 0, 0}},
         {"LeftLowerLeg", {140, 0, 0}},
         {"RightUpperLeg", {-110, 0, 0}},
         {"RightLowerLeg", {135, 0, 0}},
         {"LeftFoot", {-20, 0, 0}},
         {"RightFoot", {-20, 0, 0}},
         {"LeftUpperArm", {-40, 0, -10}},
         {"RightUpperArm", {-40, 0, 10}}},
        {0, -0.5f, 0}},
       {2.0f,
        {{"Spine", {20, 0, 0}},
         {"LeftUpperLeg", {-55, 0, 0}},
         {"LeftLowerLeg", {80, 0, 0}},
         {"LeftFoot", {-25, 0, 0}},
         {"RightUpperLeg", {-55, 0, 0}},
         {"RightLowerLeg", {80, 0, 0}},
         {"RightFoot", {-25, 0, 0}}},
        {0, -0.22f, 0}},
       {2.4f, {}}});

  // ---- firing and reloading per weapon pose
  struct WeaponPose {
    const char* name;
    const Angles* aim;
    float kick;  // degrees the arms and chest jump back
  };
  // Rifle and shotgun share a pose and differ only in kick. A new entry needs its own aim table
  // only if the hold differs.
  const WeaponPose poses[] = {{"Pistol", &kAimPistol, 7},
                              {"Rifle", &kAimRifle, 5},
                              {"Shotgun", &kAimRifle, 11},
                              {"Launcher", &kAimLauncher, 14}};
  for (const WeaponPose& w : poses) {
    const Angles& a = *w.aim;
    // Returns full triples made from the aim pose, because merge() replaces whole entries and
    // would otherwise lose the yaw and roll. Callers pass negative k: for the pistol's -7 the
    // right arm goes from -86 to -93 and the chest from 0 to 4.2.
    auto kicked = [&](float k) {
      Angles out;
      for (const char* bone : {"RightUpperArm", "LeftUpperArm"}) out[bone] = a.at(bone) + Euler(k, 0, 0);
      out["Chest"] = (a.count("Chest") ? a.at("Chest") : Euler(0)) + Euler(-k * 0.6f, 0, 0);
      out["Head"] = (a.count("Head") ? a.at("Head") : Euler(0)) + Euler(-k * 0.3f, 0, 0);
      return out;
    };
    // Full kick after 0.05 s, 30 percent left at 0.16 s and back in the aim pose at 0.32 s: quick
    // out, slow back.
    keyed(m, std::string("Shoot_") + w.name, a,
          {{0.0f, {}}, {0.05f, kicked(-w.kick)}, {0.16f, kicked(-w.kick * 0.3f)}, {0.32f, {}}});
    // Reload: the supporting hand goes down to the belt for a new magazine and back.
    const bool pistol = w.aim == &kAimPistol;
    // The weapon arm is lowered from its own aim angle: the pistol's from -86 to -46, the rifle's
    // from -40 to -20. The pistol needs more because it is held almost level. By 1.3 s the left
    // arm is unlisted and so back on the weapon, while the right one still has a little way to
    // rise.
    keyed(m, std::string("Reload_") + w.name, a,
          {{0.0f, {}},
           {0.35f,
            {{"LeftUpperArm", {-15, 0, 8}},
             {"LeftLowerArm", {-70, 0, 0}},
             {"LeftHand", {0, 0, 20}},
             {"RightUpperArm", a.at("RightUpperArm") + Euler(pistol ? 40 : 20, 0, 0)},
             {"Head", {20, 0, 0}}}},
           {0.9f,
            {{"LeftUpperArm", {-30, 0, 10}},
             {"LeftLowerArm", {-90, 0, 0}},
             {"RightUpperArm", a.at("RightUpperArm") + Euler(pistol ? 40 : 20, 0, 0)},
             {"Head", {22, 0, 0}}}},
           {1.3f, {{"RightUpperArm", a.at("RightUpperArm") + Euler(pistol ? 15 : 8, 0, 0)}}},
           {1.6f, {}}});
  }

  // ---- hit reactions and deaths
  keyed(m, "HitFront", kStand,
        {{0.0f, {}},
         {0.1f,
          {{"Spine", {-12, 0, 0}},
           {"Chest", {-15, 0, 0}},
           {"Head", {-20, 0, 0}},
           {"LeftUpperArm", {-20, 0, -25}},
           {"RightUpperArm", {-25, 0, 25}}},
          {0, -0.03f, -0.05f}},
         {0.5f, {}}});
  // The torso pitches forward and the hips shift 0.05 m the same way, then the stance returns.
  keyed(m, "HitBack", kStand,
        {{0.0f, {}},
         {0.1f,
          {{"Spine", {15, 0, 0}},
           {"Chest", {12, 0, 0}},
           {"Head", {15, 0, 0}},
           {"LeftUpperArm", {25, 0, -15}},
           {"RightUpperArm", {25, 0, 15}}},
          {0, -0.03f, 0.05f}},
         {0.5f, {}}});
  // Positive roll tilts an upright bone toward -X but moves a hanging arm toward +X, so the torso
  // and the left arm have opposite signs here though both go left.
  keyed(m, "HitLeft", kStand,
        {{0.0f, {}},
         {0.1f, {{"Spine", {0, 10, 10}}, {"Chest", {0, 12, 12}}, {"Head", {0, 0, 15}}, {"LeftUpperArm", {0, 0, -30}}}},
         {0.5f, {}}});
  // HitLeft mirrored: yaw and roll change sign and the other arm flies out. Keep the two in step
  // when tuning.
  keyed(m, "HitRight", kStand,
        {{0.0f, {}},
         {0.1f,
          {{"Spine", {0, -10, -10}}, {"Chest", {0, -12, -12}}, {"Head", {0, 0, -15}}, {"RightUpperArm", {0, 0, 30}}}},
         {0.5f, {}}});
  // Knees give way, the body falls back (or forward) and comes to rest on the ground.
  keyed(m, "DeathBack", kStand,
        {{0.0f, {}},
         {0.3f,
          {{"Spine", {-10, 0, 0}},
           {"Chest", {-15, 0, 0}},
           {"Head", {-25, 0, 0}},
           {"LeftUpperLeg", {-35, 0, 0}},
           {"RightUpperLeg", {-20, 0, 0}},
           {"LeftLowerLeg", {60, 0, 0}},
           {"RightLowerLeg", {40, 0, 0}},
           {"LeftUpperArm", {-30, 0, -40}},
           {"RightUpperArm", {-40, 0, 40}}},
          {0, -0.22f, 0}},
         {0.75f,
          {{"Hips", {-55, 0, 0}},
           {"Spine", {-5, 0, 0}},
           {"Head", {-10, 0, 0}},
           {"LeftUpperLeg", {-70, 0, 0}},
           {"RightUpperLeg", {-50, 0, 0}},
           {"LeftLowerLeg", {70, 0, 0}},
           {"RightLowerLeg", {50, 0, 0}},
           {"LeftUpperArm", {-60, 0, -70}},
           {"RightUpperArm", {-70, 0, 70}}},
          {0, -0.55f, -0.3f}},
         {1.1f,
          {{"Hips", {-90, 0, 0}},
           {"LeftUpperLeg", {-10, 0, -8}},
           {"RightUpperLeg", {-25, 0, 6}},
           {"LeftLowerLeg", {15, 0, 0}},
           {"RightLowerLeg", {35, 0, 0}},
           {"LeftUpperArm", {-10, 0, -75}},
           {"RightUpperArm", {-20, 0, 60}},
           {"Head", {0, 20, 0}}},
          {0, -0.88f, -0.6f}},
         {1.3f,
          {{"Hips", {-90, 0, 0}},
           {"LeftUpperLeg", {-8, 0, -8}},
           {"RightUpperLeg", {-22, 0, 6}},
           {"LeftLowerLeg", {12, 0, 0}},
           {"RightLowerLeg", {30, 0, 0}},
           {"LeftUpperArm", {-5, 0, -80}},
           {"RightUpperArm", {-15, 0, 65}},
           {"Head", {0, 25, 0}}},
          {0, -0.89f, -0.62f}}});
  // Ends lying down with no closing {} key, so the last pose is the resting one. The clip itself
  // carries the hips 0.65 m forward and 0.88 m down.
  keyed(m, "DeathFront", kStand,
        {{0.0f, {}},
         {0.3f,
          {{"Spine", {15, 0, 0}},
           {"Chest", {10, 0, 0}},
           {"LeftUpperLeg", {-30, 0, 0}},
           {"RightUpperLeg", {-40, 0, 0}},
           {"LeftLowerLeg", {60, 0, 0}},
           {"RightLowerLeg", {75, 0, 0}}},
          {0, -0.25f, 0}},
         {0.7f,
          {{"Hips", {50, 0, 0}},
           {"LeftUpperLeg", {-50, 0, 0}},
           {"RightUpperLeg", {-60, 0, 0}},
           {"LeftLowerLeg", {80, 0, 0}},
           {"RightLowerLeg", {90, 0, 0}},
           {"LeftUpperArm", {-90, 0, -20}},
           {"RightUpperArm", {-90, 0, 20}}},
          {0, -0.6f, 0.3f}},
         {1.1f,
          {{"Hips", {90, 0, 0}},
           {"LeftUpperArm", {-160, 0, -30}},
           {"RightUpperArm", {-120, 0, 40}},
           {"LeftLowerArm", {-30, 0, 0}},
           {"Head", {-20, -30, 0}},
           {"LeftUpperLeg", {0, 0, -6}},
           {"RightUpperLeg", {-10, 0, 6}},
           {"RightLowerLeg", {25, 0, 0}}},
          {0, -0.88f, 0.65f}}});

  // ---- the enemy's attacks: a jab, a kick, an overhand throw
  keyed(m, "Punch", kGuard,
        {{0.0f, {}},
         {0.25f, {{"Chest", {8, 15, 0}}, {"RightUpperArm", {-20, 0, -5}}, {"RightLowerArm", {-130, 0, 0}}}},
         {0.4f,
          {{"Chest", {12, -30, 0}},
           {"Spine", {5, -10, 0}},
           {"RightUpperArm", {-88, 0, -18}},
           {"RightLowerArm", {-8, 0, 0}},
           {"LeftUpperLeg", {-20, 0, 0}},
           {"LeftLowerLeg", {25, 0, 0}}},
          {0, -0.03f, 0.05f}},
         {0.9f, {}}});
  // The arms stay in guard throughout. The knee is folded to 100 degrees, snaps to 5 as the thigh
  // reaches -85, then folds again before the foot comes down.
  keyed(m, "Kick", kGuard,
        {{0.0f, {}},
         {0.3f, {{"RightUpperLeg", {-70, 0, 0}}, {"RightLowerLeg", {100, 0, 0}}, {"Spine", {-8, 0, 0}}}},
         {0.5f,
          {{"RightUpperLeg", {-85, 0, 0}},
           {"RightLowerLeg", {5, 0, 0}},
           {"RightFoot", {-20, 0, 0}},
           {"Spine", {-15, 0, 0}},
           {"LeftLowerLeg", {15, 0, 0}}}},
         {0.75f, {{"RightUpperLeg", {-40, 0, 0}}, {"RightLowerLeg", {70, 0, 0}}}},
         {1.0f, {}}});
  // The power comes from the torso: chest and spine wind up to 30 + 10 degrees of yaw and unwind
  // to -30 - 10, an 80 degree turn between 0.45 and 0.7 s, while the arm comes over from -150 to
  // -75.
  keyed(m, "Throw", kStand,
        {{0.0f, {}},
         {0.45f,
          {{"Chest", {-10, 30, 0}},
           {"Spine", {-5, 10, 0}},
           {"RightUpperArm", {-150, 0, 30}},
           {"RightLowerArm", {-100, 0, 0}},
           {"LeftUpperArm", {-70, 0, -10}},
           {"RightUpperLeg", {10, 0, 0}},
           {"LeftUpperLeg", {-20, 0, 0}},
           {"LeftLowerLeg", {20, 0, 0}}}},
         {0.7f,
          {{"Chest", {20, -30, 0}},
           {"Spine", {15, -10, 0}},
           {"RightUpperArm", {-75, 0, -10}},
           {"RightLowerArm", {-10, 0, 0}},
           {"LeftUpperArm", {10, 0, -15}},
           {"RightUpperLeg", {-5, 0, 0}},
           {"LeftUpperLeg", {-30, 0, 0}},
           {"LeftLowerLeg", {30, 0, 0}}},
          {0, -0.05f, 0.06f}},
         {1.3f, {}}});
}

}  // namespace gen
