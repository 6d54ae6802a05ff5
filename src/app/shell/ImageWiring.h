#pragma once

// Hands the board's image store what it loads through and what it shows: the model's media
// loader (photos and stickers), its artwork loader (album covers), both people's faces and the
// pictures this computer adds.
// Main thread.

namespace plinket {

class AppModel;
class BoardImageStore;

namespace ImageWiring {

// Installs the loaders on `images` and makes the model's faces and new pictures go there. Either
// may go first: the loaders answer nothing once the model is gone, and faces and pictures for a
// store that is gone are dropped.
void connect(AppModel &model, BoardImageStore &images);

} // namespace ImageWiring

} // namespace plinket
