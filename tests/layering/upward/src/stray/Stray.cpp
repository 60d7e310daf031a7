// A folder that cmake/Layers.txt does not name.
