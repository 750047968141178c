// The reference for the mesh's level set: OpenVDB's own ParticlesToLevelSet
// rasterising the same spheres, without joins, at the same voxel size into
// the same narrow band. The only benchmark file that includes OpenVDB.
#include "mesh_benches.h"

#include "mesh/level_set.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/ParticlesToLevelSet.h>

namespace {

// The particle list ParticlesToLevelSet reads.
class SphereList {
  public:
    using PosType = openvdb::Vec3R;
    explicit SphereList(const std::vector<MeshSphere>& spheres) : spheres_(spheres) {}
    std::size_t size() const { return spheres_.size(); }
    void getPos(std::size_t n, openvdb::Vec3R& at) const {
        at = openvdb::Vec3R(spheres_[n].x, spheres_[n].y, spheres_[n].z);
    }
    void getPosRad(std::size_t n, openvdb::Vec3R& at, openvdb::Real& radius) const {
        getPos(n, at);
        radius = spheres_[n].radius;
    }

  private:
    const std::vector<MeshSphere>& spheres_;
};

} // namespace

std::size_t referenceSphereLevelSet(const std::vector<MeshSphere>& spheres, double voxel) {
    openvdb::initialize();
    openvdb::FloatGrid::Ptr grid =
        openvdb::createLevelSet<openvdb::FloatGrid>(voxel, levelSetBandVoxels);
    openvdb::tools::ParticlesToLevelSet<openvdb::FloatGrid> raster(*grid);
    raster.setRmin(0.0);
    const SphereList list(spheres);
    raster.rasterizeSpheres(list);
    raster.finalize(true);
    return grid->activeVoxelCount();
}
