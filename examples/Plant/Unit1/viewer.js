function StartViewer() { return true; }
