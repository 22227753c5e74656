// Lays out the engine's UI tree the way the engine does: each rectangle from its anchors (fractions
// of the parent's rectangle), pivot, anchored position, size and scale. Rectangles are in screen
// units with the origin at the bottom left; an object without a rectangle passes its parent's on
// to its children, and the top of the tree is the screen.
//
// flatten(roots, screen) -> [{node, parent, rect: {x, y, w, h}, order, index}] in drawing order:
// by the sorting order of the nearest canvas, then tree order (later is drawn above).

export function place(rect, parent, parentScale) {
  const ax = parent.x + rect.anchorMin[0] * parent.w;
  const ay = parent.y + rect.anchorMin[1] * parent.h;
  const aw = (rect.anchorMax[0] - rect.anchorMin[0]) * parent.w;
  const ah = (rect.anchorMax[1] - rect.anchorMin[1]) * parent.h;
  // The parent's own scale is already in its rectangle; offsets inside it scale alike.
  const w = (aw + rect.size[0] * parentScale[0]) * rect.scale[0];
  const h = (ah + rect.size[1] * parentScale[1]) * rect.scale[1];
  const px = ax + rect.pivot[0] * aw + rect.pos[0] * parentScale[0];
  const py = ay + rect.pivot[1] * ah + rect.pos[1] * parentScale[1];
  return { x: px - rect.pivot[0] * w, y: py - rect.pivot[1] * h, w, h };
}

export function flatten(roots, screen) {
  const out = [];
  const walk = (node, parent, frame, scale, order) => {
    let rect = null;
    if (node.rect) {
      rect = place(node.rect, frame, scale);
      frame = rect;
      scale = node.rect.scale;
    }
    if (node.canvas) order = node.canvas.order;
    out.push({ node, parent, rect, order, index: out.length });
    for (const child of node.children || []) walk(child, node, frame, scale, order);
  };
  const screenRect = { x: 0, y: 0, w: screen[0], h: screen[1] };
  for (const root of roots) walk(root, null, screenRect, [1, 1], 0);
  return out.sort((a, b) => a.order - b.order || a.index - b.index);
}
