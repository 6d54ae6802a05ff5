#pragma once

// Hands the board's image store what it loads through and what it shows: the model's media
// loader (photos and stickers), its artwork loader (album covers) and both people's faces.
// Main thread.

namespace plinket {

class AppModel;
class BoardImageStore;

namespace ImageWiring {

// Installs the loaders on `images` and makes the model's faces go there. Either may go first:
// the loaders answer nothing once the model is gone, and faces for a store that is gone are
// dropped.
void connect(AppModel &model, BoardImageStore &images);

} // namespace ImageWiring

} // namespace plinket
