var desc='<p>´¿ÃŞÃæÁÏ£¬ÊæÊÊÍ¸Æø¡£</p><p><img align="middle" src="http://img03.taobaocdn.com/imgextra/i3/tee-detail.jpg" /></p>';
