// Placeholder translation unit until the game's first component lands.
namespace roundup_detail { int gameLibraryMarker = 0; }
