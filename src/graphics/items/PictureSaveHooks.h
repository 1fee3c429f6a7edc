// The save records of the picture kinds (images, colour sources, alpha masks, sprites) as the World's save tables
// reach them.
#pragma once

#include "engine/save/WorldSaveData.h"

namespace kv::graphics {

void RegisterPictureSaveHooks(engine::EntitySaveHooks& hooks);

// A kind's record as a save table entry: its common part is the one its data begins with.
template <typename Data>
class PictureRecord final : public engine::IEntitySaveData {
public:
    explicit PictureRecord(Data data) : data_(std::move(data)) {}
    const engine::EntitySaveData& Common() const override {
        if constexpr (requires { data_.Item; }) return data_.Item.Entity;
        else return data_.Entity;
    }
    void Write(platform::MsgPackWriter& w) const override { data_.Write(w); }
    const Data& Data_() const { return data_; }

private:
    Data data_;
};

} // namespace kv::graphics
