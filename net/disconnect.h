#pragma once
// Marking a node down and closing its WebSocket. Callers run on the node's
// I/O thread (directly, or posted to the node's strand).

// Clears main_connected (node 0) or, for the developer node in use, dev_connected;
// unless keep_socket is set, then closes the node's WebSocket through close_ws.
void disconnect(int index, bool keep_socket);

// Posts a close (code 1000) to the node's strand when its WebSocket is open.
void close_ws(int index);
